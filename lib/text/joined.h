#pragma once

// A path or name put together from pieces in one allocation: chained
// operator+ copies the first piece, then grows the copy for the next, and
// the scan builds several such paths for each of thousands of ports.

#include <initializer_list>
#include <string>
#include <string_view>

namespace velm::text {

inline std::string joined(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) text += piece;
    return text;
}

}  // namespace velm::text
