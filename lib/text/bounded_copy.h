#pragma once

// The one way text gets into a fixed-size buffer (always NUL-terminated,
// never past the end, the rest of the buffer zeroed) or into a text field
// of the tables (cut where its fixed field used to end).

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace velm::text {

// Copies at most size - 1 bytes of `src` into `dst` and zero-fills the rest.
// Returns false when `src` had to be cut.
bool copy_text(char *dst, size_t size, std::string_view src);

template <size_t N>
bool copy_text(char (&dst)[N], std::string_view src) {
    return copy_text(dst, N, src);
}

// A text field of the tables: `src` up to its first NUL, cut to at most
// size - 1 bytes, the size of the fixed field the output has always shown.
// Returns false when `src` had to be cut there.
inline constexpr size_t kTextFieldSize = 256;
bool copy_text(std::string &dst, std::string_view src, size_t size = kTextFieldSize);

// snprintf into a fixed buffer; returns false when the result was cut.
bool format_text(char *dst, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace velm::text
