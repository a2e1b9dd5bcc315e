#include "capture/memory_stream.h"

#include <cstdlib>
#include <new>

namespace velm::capture {

MemoryStream::MemoryStream() : stream_(open_memstream(&buffer_, &size_)) {
    if (stream_ == nullptr) throw std::bad_alloc();
}

MemoryStream::~MemoryStream() {
    std::fclose(stream_);
    std::free(buffer_);
}

std::string MemoryStream::text() {
    // The buffer and its size are set at each flush.
    std::fflush(stream_);
    return buffer_ != nullptr ? std::string(buffer_, size_) : std::string();
}

}  // namespace velm::capture
