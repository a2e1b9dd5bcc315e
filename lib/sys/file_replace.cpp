#include "sys/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "sys/handles.h"

namespace velm::sys {

namespace {

ReplaceResult failure(ReplaceStatus status, int error) { return {status, error == 0 ? EIO : error}; }

// The descriptor that a name of the form /dev/stdout, /dev/fd/N or
// /proc/self/fd/N stands for, or -1 for any other path.
int named_descriptor(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    // /dev/fd and /proc/self resolve to /proc/PID.
    std::string own_fds = "/proc/";
    own_fds += std::to_string(getpid());
    own_fds += "/fd/";
    for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                    std::string_view(own_fds)}) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view digits = path.substr(prefix.size());
        if (digits.size() > 9) return -1;
        int fd = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The process's own descriptor that `path` names, or -1. The directory part
// is resolved too: "//dev/stdout" or "/dev/./fd/1" taken for plain links
// would have the link replaced by a file.
int own_descriptor(const std::string &path) {
    int fd = named_descriptor(path);
    if (fd >= 0) return fd;
    std::unique_ptr<char, decltype(&std::free)> directory(realpath(directory_of(path).c_str(), nullptr), &std::free);
    if (!directory) return -1;
    std::string resolved = directory.get();
    if (resolved != "/") resolved += '/';
    size_t slash = path.rfind('/');
    resolved.append(path, slash == std::string::npos ? 0 : slash + 1);
    return named_descriptor(resolved);
}

// Writes through `fd` (owned here) and closes it.
ReplaceResult write_through(int fd, const std::function<bool(FILE *)> &write) {
    FILE *stream = fdopen(fd, "w");
    if (stream == nullptr) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        return failure(ReplaceStatus::kCannotCreate, error);
    }
    File out(stream);
    errno = 0;
    bool written = write(out.get());
    int error = errno;
    written = std::fflush(out.get()) == 0 && written && std::ferror(out.get()) == 0;
    if (!written) error = errno != 0 ? errno : error;
    bool closed = out.close();
    if (!closed && written) error = errno;
    if (!written || !closed) return failure(ReplaceStatus::kCannotWrite, error);
    return {};
}

// What the process printed before comes first where the file shares a
// terminal or a descriptor with its standard output.
ReplaceResult write_directly(int fd, const std::function<bool(FILE *)> &write) {
    if (fd < 0) return failure(ReplaceStatus::kCannotCreate, errno);
    std::fflush(nullptr);
    return write_through(fd, write);
}

// A descriptor of the process's own, duplicated: the caller's stays open,
// and writes go where it points, at its offset (a file opened for append
// is appended to, not truncated).
ReplaceResult write_to_descriptor(int own, const std::function<bool(FILE *)> &write) {
    return write_directly(fcntl(own, F_DUPFD_CLOEXEC, 3), write);
}

// The device node at `path`: opened without following a link planted there
// since, and non-blocking, so that a device that would wait cannot hang
// velm; then checked to be a character device still.
ReplaceResult write_to_device(const std::string &path, const std::function<bool(FILE *)> &write) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        fd = -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return write_directly(fd, write);
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplaceResult replace_file(const std::string &path, const std::function<bool(FILE *)> &write) {
    if (path.empty()) return failure(ReplaceStatus::kCannotCreate, ENOENT);
    int own = own_descriptor(path);
    if (own >= 0) return write_to_descriptor(own, write);

    // lstat: a link is replaced whatever it points at. Followed to a device
    // it would have root write the report into /dev/port or a disk.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) return write_to_device(path, write);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            return failure(ReplaceStatus::kCannotCreate, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
    }

    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure(ReplaceStatus::kCannotCreate, errno);
    // The rights a newly created file would get, not mkstemp's owner-only ones.
    if (fchmod(fd, new_file_mode()) != 0) {
        int error = errno;
        ::close(fd);
        unlink(temp.c_str());
        return failure(ReplaceStatus::kCannotCreate, error);
    }
    ReplaceResult result = write_through(dup(fd), write);
    if (result && fsync(fd) != 0) result = failure(ReplaceStatus::kCannotWrite, errno);
    if (::close(fd) != 0 && result) result = failure(ReplaceStatus::kCannotWrite, errno);
    if (result && std::rename(temp.c_str(), path.c_str()) != 0) result = failure(ReplaceStatus::kCannotCreate, errno);
    if (!result) {
        unlink(temp.c_str());
        return result;
    }
    // The rename itself must reach the disk too; the file is in place by
    // now, so a directory that cannot be synced does not undo the write.
    Descriptor dir(open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) fsync(dir.get());
    return result;
}

}  // namespace velm::sys
