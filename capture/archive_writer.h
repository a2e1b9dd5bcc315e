#pragma once

// A capture as a file: a gzip-compressed tar archive, written with
// libarchive.

#include <cstdio>
#include <string>
#include <vector>

#include "capture/archive_library.h"
#include "capture/member.h"

namespace velm::capture {

// Writes `members` as a .tar.gz into `out`; false with the reason in `error`.
bool write_archive(const ArchiveLibrary &library, FILE *out, const std::vector<Member> &members, std::string &error);

}  // namespace velm::capture
