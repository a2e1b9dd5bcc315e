#include "sys/handles.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace velm::sys {

FILE *File::open_stream(const std::string &path, const char *mode) {
    FILE *stream = std::fopen(path.c_str(), mode);
    if (stream == nullptr) return nullptr;
    struct stat st{};
    if (fstat(fileno(stream), &st) != 0) return stream;
    bool read_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
    int refused = 0;
    if (S_ISDIR(st.st_mode)) {
        refused = EISDIR;
    } else if (read_only && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        refused = ENODEV;
    }
    if (refused == 0) return stream;
    std::fclose(stream);
    errno = refused;
    return nullptr;
}

Mapping::Mapping(int fd, size_t length, long long offset) {
    if (length == 0 || offset < 0) return;
    // Pages of a regular file beyond its end fault when touched; a window
    // that does not fit in the file (a captured memory image) is refused.
    struct stat st{};
    if (fstat(fd, &st) != 0) return;
    if (S_ISREG(st.st_mode) &&
        (offset > st.st_size || length > static_cast<unsigned long long>(st.st_size - offset))) {
        return;
    }
    void *p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return;
    data_ = p;
    length_ = length;
}

Mapping::~Mapping() {
    if (data_ != nullptr) munmap(data_, length_);
}

Mapping &Mapping::operator=(Mapping &&other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, length_);
        data_ = other.data_;
        length_ = other.length_;
        other.data_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

}  // namespace velm::sys

#include <unistd.h>

namespace velm::sys {

void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace velm::sys
