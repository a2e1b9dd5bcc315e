#pragma once

// Why the firmware search found no SMBIOS data: the sources it tried (the
// physical memory, the kernel's sysfs copies) and what each gave instead of
// a table, for the one line the command prints on standard error. The
// search only records; it prints nothing of this itself.

#include <cstddef>
#include <string>

#include "libvelm.h"

namespace velm::smbios {

// Forgets the last search's record: called as a search starts.
void forget_search_failures();

// The hook at each open of a source: `path` as the messages name it (the
// machine's own path, or a -diag file as given) and the open's errno.
void note_open_failure(const std::string &path, int error);

// How many open failures are noted: taken before a source is tried, to tell
// its own failures from earlier ones.
size_t open_failures_noted();

// The errno of the first open failure noted since `mark`, and its path;
// 0 when none was.
int open_failure_since(size_t mark, std::string *path = nullptr);

// A source gave no table: the first open failure noted since `mark`, or,
// when everything opened, `source` with what the search's result `rc` says.
void note_source_failed(size_t mark, const char *source, velm_status rc);

// "no SMBIOS data: /dev/mem: Permission denied, ..." naming every source
// that failed, with "; run as root" when one was refused for want of
// rights and the process is not root; empty when the last search found
// data or none ran.
std::string no_data_reason(bool root);

}  // namespace velm::smbios
