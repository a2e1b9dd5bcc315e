#pragma once

// A stream whose bytes stay in memory (open_memstream): what an operation
// prints in a capture or a replay, written there instead of to standard
// output.

#include <cstdio>
#include <string>

namespace velm::capture {

class MemoryStream {
public:
    // Throws std::bad_alloc when the stream cannot be had, as a string
    // that cannot grow does.
    MemoryStream();
    ~MemoryStream();
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    FILE *get() const { return stream_; }
    // What has been written so far.
    std::string text();

private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
    FILE *stream_ = nullptr;
};

}  // namespace velm::capture
