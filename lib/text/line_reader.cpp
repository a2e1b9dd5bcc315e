/*
 * Wraps fgets, counting each attempt and emptying the buffer when a null stream or a failed read
 * gives no line.
 */
#include "text/line_reader.h"

namespace velm::text {

bool LineReader::next() {
    ++line_number_;
    if (stream_ == nullptr || std::fgets(buffer_, static_cast<int>(kBufferSize), stream_) == nullptr) {
        buffer_[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace velm::text
