#pragma once

// The one way velm writes a file: the new contents go into a temporary file
// beside the target and replace it by rename only once they are complete
// (flushed, fsynced, closed), then the directory is synced. A failed run
// leaves the old file as it was and no temporary file behind; a symlink
// planted at the path is replaced, never followed (velm runs as root, often
// in directories others can write to).
//
// Exceptions, for what users name on purpose: a character device node at
// the path (/dev/null, a terminal; not a link to one) is written directly,
// and so are the process's own descriptors by name (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), through a duplicate of the
// descriptor itself: at its offset, appending where it appends, never
// reopened or truncated. Any other non-regular file at the path (a FIFO, a
// directory, a socket, a block device) is refused without being opened.

#include <cstdio>
#include <functional>
#include <string>

#include "sys/handles.h"

namespace velm::sys {

enum class ReplaceStatus {
    kOk,
    kCannotCreate,  // the path is refused, or the file cannot be created or renamed
    kCannotWrite,   // the contents could not be written completely
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::kOk;
    int error = 0;  // the errno of the failure, 0 on success
    explicit operator bool() const { return status == ReplaceStatus::kOk; }
};

// Writes the file at `path` (opened as given, not below the system root)
// with what `write` puts into the stream. `write` returns false to give up:
// nothing is replaced then, and the result is kCannotWrite. The directory
// part of the path is opened once; the file, its temporary file and the
// rename go relative to that descriptor, so a directory swapped for a link
// half-way cannot send them elsewhere.
ReplaceResult replace_file(const std::string &path, const std::function<bool(FILE *)> &write);

// The same for the file `name` (one path component) in the directory open
// as `dir_fd`.
ReplaceResult replace_file_at(int dir_fd, const std::string &name, const std::function<bool(FILE *)> &write);

// The directory `path` for writing files into by descriptor: its last
// component is not followed when it is a link. Empty, errno set, when it
// cannot be opened.
Descriptor open_directory(const std::string &path);

}  // namespace velm::sys
