#pragma once

// The line reader behind every text file the library reads.
//
// A line is at most 1023 bytes, its line feed included; a longer line comes
// back in pieces, each counted as a line. A last line without a line feed is
// a line like any other. The line number counts every read attempt from 1,
// the one that finds the end of the file included, so a message about the
// end of a file names the line after the last one. It is 64 bits wide, so no
// file a machine can hold runs it over; messages print it with PRId64.

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velm::text {

class LineReader {
public:
    static constexpr size_t kBufferSize = 1024;

    explicit LineReader(FILE *stream) : stream_(stream) {}

    // Reads the next line into line(); false at the end of the file.
    bool next();

    char *line() { return buffer_; }
    std::int64_t line_number() const { return line_number_; }

private:
    FILE *stream_;
    char buffer_[kBufferSize] = {};
    std::int64_t line_number_ = 0;
};

}  // namespace velm::text
