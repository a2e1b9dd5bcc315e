#include "sys/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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

// Writes through `fd` and closes it.
ReplaceResult write_through(Descriptor fd, const std::function<bool(FILE *)> &write) {
    if (!fd) return failure(ReplaceStatus::kCannotCreate, errno);
    FILE *stream = fdopen(fd.get(), "w");
    if (stream == nullptr) return failure(ReplaceStatus::kCannotCreate, errno);
    File out(stream);
    fd.release();  // the stream owns it now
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
ReplaceResult write_directly(Descriptor fd, const std::function<bool(FILE *)> &write) {
    if (!fd) return failure(ReplaceStatus::kCannotCreate, errno);
    std::fflush(nullptr);
    return write_through(std::move(fd), write);
}

// A descriptor of the process's own, duplicated: the caller's stays open,
// and writes go where it points, at its offset (a file opened for append
// is appended to, not truncated).
ReplaceResult write_to_descriptor(int own, const std::function<bool(FILE *)> &write) {
    return write_directly(Descriptor(fcntl(own, F_DUPFD_CLOEXEC, 3)), write);
}

// The device node `name`: opened without following a link planted there
// since, and non-blocking, so that a device that would wait cannot hang
// velm; then checked to be a character device still.
ReplaceResult write_to_device(int dir_fd, const std::string &name, const std::function<bool(FILE *)> &write) {
    Descriptor fd(openat(dir_fd, name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (fd && (fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode))) {
        fd.reset();
        errno = EINVAL;
    }
    if (fd) fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return write_directly(std::move(fd), write);
}

// A new temporary file beside `name`, "NAME.XXXXXX": created, never opened
// if it exists, with the rights the umask leaves of 0666.
Descriptor create_temporary(int dir_fd, const std::string &name, std::string &temp) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return Descriptor();
        temp = name + ".";
        for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
        Descriptor fd(openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd || errno != EEXIST) return fd;
    }
    return Descriptor();
}

std::string file_name_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory one may write into but not list (mode 0733) opens as a path
// only: files are still made and renamed in it, only its sync is skipped.
Descriptor open_dir(const std::string &path, int flags) {
    Descriptor dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
    if (!dir && errno == EACCES) dir = Descriptor(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
    return dir;
}

}  // namespace

Descriptor open_directory(const std::string &path) { return open_dir(path, O_NOFOLLOW); }

ReplaceResult replace_file_at(int dir_fd, const std::string &name, const std::function<bool(FILE *)> &write) {
    // fstatat without following: a link is replaced whatever it points at.
    // Followed to a device it would have root write the report into
    // /dev/port or a disk.
    struct stat st{};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISCHR(st.st_mode)) return write_to_device(dir_fd, name, write);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            return failure(ReplaceStatus::kCannotCreate, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
    }

    std::string temp;
    Descriptor fd = create_temporary(dir_fd, name, temp);
    if (!fd) return failure(ReplaceStatus::kCannotCreate, errno);
    ReplaceResult result = write_through(Descriptor(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3)), write);
    if (result && fsync(fd.get()) != 0) result = failure(ReplaceStatus::kCannotWrite, errno);
    if (::close(fd.release()) != 0 && result) result = failure(ReplaceStatus::kCannotWrite, errno);
    if (result && renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
        result = failure(ReplaceStatus::kCannotCreate, errno);
    }
    if (!result) {
        unlinkat(dir_fd, temp.c_str(), 0);
        return result;
    }
    // The rename itself must reach the disk too; the file is in place by
    // now, so a directory that cannot be synced does not undo the write.
    fsync(dir_fd);
    return result;
}

ReplaceResult replace_file(const std::string &path, const std::function<bool(FILE *)> &write) {
    if (path.empty()) return failure(ReplaceStatus::kCannotCreate, ENOENT);
    int own = own_descriptor(path);
    if (own >= 0) return write_to_descriptor(own, write);
    std::string name = file_name_of(path);
    if (name.empty()) return failure(ReplaceStatus::kCannotCreate, EISDIR);
    // The user named a file, and its directory may be reached through a
    // link of the system's own (/var/run): followed, but only once.
    Descriptor dir = open_dir(directory_of(path), 0);
    if (!dir) return failure(ReplaceStatus::kCannotCreate, errno);
    return replace_file_at(dir.get(), name, write);
}

}  // namespace velm::sys
