#pragma once

// Owning handles for everything the library opens: a descriptor, a stdio
// stream, a directory stream and a memory mapping. Each closes itself, so no
// reader can leak a descriptor on an early return.

#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace velm::sys {

// A POSIX file descriptor, closed on destruction or on reset().
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// What an input file may be. Every input is opened without waiting (a FIFO
// with no writer would block the open for ever, and its reads after it) and
// then looked at: a regular file is read; a character device only where the
// reader maps one (/dev/mem). An attribute (a sysfs file of a port or a PCI
// function: a scan opens a few for every port) is not looked at where it is
// no link, as its reader takes it only with read_at: pread refuses a FIFO,
// socket or terminal (ESPIPE) and a directory (EISDIR) by itself, never
// waits on a descriptor opened without waiting, and reads no more than it
// asks for. A link in its place is looked at as a regular file's is: it may
// lead to a device, which pread reads.
enum class InputKind { regular_file, regular_file_or_device, attribute };

// Opens the input file `path` for reading, relative to `dir_fd` (AT_FDCWD:
// `path` as it stands). Refused, the descriptor empty and errno set: a
// directory (EISDIR), a device the kind does not allow (ENODEV), and a FIFO,
// socket or anything else that is no file (ENXIO); an attribute that is no
// link, only where it cannot be opened.
Descriptor open_input(int dir_fd, const char *path, InputKind kind = InputKind::regular_file);

// Up to `n` bytes at `offset`, fewer only at the end of the file or on an
// error (ESPIPE: no file, EISDIR: a directory); the number read.
size_t read_at(int fd, void *out, size_t n, long long offset);

// One pread of up to `n` bytes at `offset` (retried when interrupted): a
// sysfs attribute of a few bytes gives all it holds to the first read, so
// its reader need not ask again to learn that the file ends. The number
// read; 0 at the end of the file or on an error.
size_t read_once(int fd, void *out, size_t n, long long offset);

class File {
public:
    File() = default;
    // Opens `path` exactly as given (callers resolve machine paths first).
    // For reading, only a regular file opens (see open_input): a directory,
    // whose stream fails every read and would pass for an empty file; a
    // device, which may never end (/dev/zero); and a FIFO or socket, which
    // may never be written to, are refused like a missing file. Writing to
    // /dev/null stays possible.
    File(const std::string &path, const char *mode) : stream_(open_stream(path, mode)) {}
    // Takes ownership of a stream opened elsewhere (fdopen).
    explicit File(FILE *stream) : stream_(stream) {}
    // A read-only stream over an input file opened with open_input; empty
    // when `fd` is.
    explicit File(Descriptor fd);
    ~File() { close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    File(File &&other) noexcept : stream_(other.stream_) { other.stream_ = nullptr; }
    File &operator=(File &&other) noexcept {
        if (this != &other) {
            close();
            stream_ = other.stream_;
            other.stream_ = nullptr;
        }
        return *this;
    }

    explicit operator bool() const { return stream_ != nullptr; }
    FILE *get() const { return stream_; }
    // Closes now; returns false when the stream reported an error on closing.
    bool close() {
        FILE *stream = std::exchange(stream_, nullptr);
        return stream == nullptr || std::fclose(stream) == 0;
    }

private:
    static FILE *open_stream(const std::string &path, const char *mode);

    FILE *stream_ = nullptr;
};

class Directory {
public:
    Directory() = default;
    explicit Directory(const std::string &path);
    // Lists the directory open as `dir_fd` (which stays the caller's).
    static Directory listing_of(int dir_fd);
    ~Directory() { reset(); }
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    Directory(Directory &&other) noexcept { take(other); }
    Directory &operator=(Directory &&other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }

    explicit operator bool() const { return dir_ != nullptr; }
    // The next entry, or nullptr at the end. While a listing order is set
    // for the directory (sys/read_observer.h), its names come first, in
    // that order, and entries it does not name after them.
    const dirent *next();
    // Lists the entries from the first again.
    void rewind();
    // Its descriptor, for opening files relative to it; -1 when not open.
    int fd() const { return dir_ == nullptr ? -1 : dirfd(dir_); }
    void reset();

private:
    void take(Directory &other);
    const dirent *next_in_order();

    DIR *dir_ = nullptr;
    // Only while a read observer or a listing order is set: the path opened,
    // told to the observer with each entry (empty for none), and the order.
    std::string observed_;
    const std::vector<std::string> *order_ = nullptr;
    // The entries in that order, read at the first next().
    std::vector<dirent> ordered_;
    size_t position_ = 0;
    bool filled_ = false;
};

// A read-only shared mapping of `length` bytes of a file at a page-aligned
// offset. Fails (false) for an empty window and, when the descriptor is a
// regular file, for a window that reaches beyond the file's end.
class Mapping {
public:
    Mapping() = default;
    Mapping(int fd, size_t length, long long offset);
    ~Mapping();
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    Mapping(Mapping &&other) noexcept : data_(other.data_), length_(other.length_) {
        other.data_ = nullptr;
        other.length_ = 0;
    }
    Mapping &operator=(Mapping &&other) noexcept;

    explicit operator bool() const { return data_ != nullptr; }
    const unsigned char *data() const { return static_cast<const unsigned char *>(data_); }
    size_t size() const { return length_; }

private:
    void *data_ = nullptr;
    size_t length_ = 0;
};

}  // namespace velm::sys
