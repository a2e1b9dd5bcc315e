#include "sys/handles.h"

#include <sys/mman.h>

namespace velm::sys {

Mapping::Mapping(int fd, size_t length, long long offset) {
    if (length == 0) return;
    void *p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return;
    data_ = p;
    length_ = length;
}

Mapping::~Mapping() {
    if (data_ != nullptr) munmap(data_, length_);
}

}  // namespace velm::sys

#include <unistd.h>

namespace velm::sys {

void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace velm::sys
