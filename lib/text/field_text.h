#pragma once

// A fixed-size text buffer (the C API's settings): up to its terminator, or
// the end of the buffer when it has none; a std::string field as it is.

#include <cstring>
#include <string>
#include <string_view>

namespace velm::text {

template <size_t N>
std::string_view field_view(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

inline std::string_view field_view(const std::string &field) { return field; }
inline std::string field_text(const std::string &field) { return field; }

template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field_view(field));
}

}  // namespace velm::text
