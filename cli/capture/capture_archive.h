#pragma once

// A capture as a file: a gzip-compressed tar archive, written and read
// with libarchive.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/capture/archive_library.h"
#include "cli/capture/member.h"

namespace velm::capture {

// Writes `members` as a .tar.gz into `out`; false with the reason in `error`.
bool write_archive(const ArchiveLibrary &library, FILE *out, const std::vector<Member> &members, std::string &error);

// The most a capture may hold; velm's own hold a few thousand small entries.
inline constexpr size_t kMaxUnpackedEntries = 200000;
inline constexpr unsigned long long kMaxUnpackedBytes = 256ull << 20;

// Unpacks the archive at `path` (a regular file) into the empty directory
// `into`, as libarchive's secure extraction does and stricter: every entry
// must be a directory, a regular file or a symbolic link at a relative path
// without "..", every link must lead to a place inside the tree, and
// nothing is restored but the contents (no owner, no mode beyond the
// owner's own). The first entry that is not refuses the whole archive:
// false, with the reason in `error`; the caller removes the directory.
bool unpack_archive(const ArchiveLibrary &library, const std::string &path, const std::string &into,
                    std::string &error);

}  // namespace velm::capture
