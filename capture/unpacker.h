#pragma once

// A capture file unpacked: a gzip-compressed tar archive, read with
// libarchive, its entries made by velm itself below the private directory
// (capture/unpacked_tree.h).

#include <string>

#include "capture/archive_library.h"
#include "capture/capture_error.h"

namespace velm::capture {

// The most a capture may hold; velm's own hold a few thousand small
// entries a few levels deep. The bytes count the whole tar stream once
// uncompressed: headers, extended headers and the files' apparent sizes.
inline constexpr size_t kMaxUnpackedEntries = 200000;
inline constexpr unsigned long long kMaxUnpackedBytes = 256ull << 20;
inline constexpr size_t kMaxUnpackedDepth = 64;

// Unpacks the capture at `path` (a regular file) into the empty directory
// `into_fd`. Every entry must be a directory, a regular file or a symbolic
// link at a relative path without "..", named once; every link must lead
// to a place inside the tree; nothing is restored but the contents (no
// owner, no mode beyond the owner's own). The first entry that is not
// refuses the whole archive, as does plain (uncompressed) tar, a sparse
// file, or a signal held by TemporaryDirectory: the error says why; the
// caller removes the directory.
CaptureError unpack_archive(const ArchiveLibrary &library, const std::string &path, int into_fd);

}  // namespace velm::capture
