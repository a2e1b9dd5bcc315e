#pragma once

// Owning handles for everything the library opens: a stdio stream, a
// directory stream and a memory mapping. Each closes itself, so no reader
// can leak a descriptor on an early return.

#include <dirent.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

namespace velm::sys {

class File {
public:
    File() = default;
    // Opens `path` exactly as given (callers resolve machine paths first).
    // Refused like a missing file: a directory (errno EISDIR), whose stream
    // fails every read, which a reader would take for an empty file; and,
    // for reading only, a device (ENODEV), which may never end (/dev/zero)
    // and keep a reader going for ever. Writing to /dev/null stays possible.
    File(const std::string &path, const char *mode) : stream_(open_stream(path, mode)) {}
    // Takes ownership of a stream opened elsewhere (fdopen).
    explicit File(FILE *stream) : stream_(stream) {}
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
    explicit Directory(const std::string &path) : dir_(opendir(path.c_str())) {}
    ~Directory() {
        if (dir_ != nullptr) closedir(dir_);
    }
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;

    explicit operator bool() const { return dir_ != nullptr; }
    // The next entry, or nullptr at the end.
    const dirent *next() { return dir_ == nullptr ? nullptr : readdir(dir_); }

private:
    DIR *dir_ = nullptr;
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

namespace velm::sys {

// A POSIX file descriptor, closed on destruction or on reset().
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

}  // namespace velm::sys
