#pragma once

// The one reader of whole files in a capture: a machine's file being
// copied, a named input file, velm-capture.txt after an unpack.

#include <string>

namespace velm::capture {

// The most of one file that a capture copies or reads back; no file velm
// reads is near it.
inline constexpr size_t kMaxCopiedFile = 16u << 20;

enum class FileRead { ok, cannot_open, read_error, too_long };

// Reads the descriptor's file from its first byte into `out`, up to
// kMaxCopiedFile bytes; after a read error `out` holds what was read.
FileRead read_whole(int fd, std::string &out);

// The regular file at `path` relative to `dir_fd` (AT_FDCWD: as given),
// read as read_whole reads it.
FileRead read_whole_file(int dir_fd, const std::string &path, std::string &out);

}  // namespace velm::capture
