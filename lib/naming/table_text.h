#pragma once

// A text field of the tables as a string: up to its terminator, or the end
// of its buffer.

#include <cstring>
#include <string>

namespace velm::naming {

template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace velm::naming
