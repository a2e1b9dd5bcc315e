/*
 * Reads a file into a string block by block, using the length read so far as the next offset.
 */
#include "capture/whole_file.h"

#include <cerrno>

#include "sys/handles.h"

namespace velm::capture {

FileRead read_whole(int fd, std::string &out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        // A short read means the end or an error, and only errno tells which, so an older value
        // must not remain.
        errno = 0;
        size_t n = velm::sys::read_at(fd, buffer, sizeof buffer, static_cast<long long>(out.size()));
        if (out.size() + n > kMaxCopiedFile) return FileRead::too_long;
        out.append(buffer, n);
        if (n < sizeof buffer) return errno != 0 ? FileRead::read_error : FileRead::ok;
    }
}

FileRead read_whole_file(int dir_fd, const std::string &path, std::string &out) {
    out.clear();
    velm::sys::Descriptor fd = velm::sys::open_input(dir_fd, path.c_str());
    if (!fd) return FileRead::cannot_open;
    return read_whole(fd.get(), out);
}

}  // namespace velm::capture
