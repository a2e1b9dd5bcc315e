#pragma once

// Text from outside (interface names, firmware designations, names from the
// input files) is printed through this step: a byte below 0x20 or 0x7F
// becomes "\xNN" (lower-case hex), so nobody who controls a name can move
// the cursor, retitle the terminal or forge a row. Bytes from 0x80 up are
// left alone, since names may be UTF-8. Text without such bytes comes back
// unchanged.

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace velm::text {

inline bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool has_control_bytes(std::string_view text);

// The text as it may be printed.
std::string escape_control_bytes(std::string_view text);

// The same into a fixed buffer, always NUL-terminated; an escape sequence
// that does not fit whole is left out with everything after it. Returns
// `dst`, for use as a printf argument.
const char *escape_control_bytes(char *dst, size_t size, std::string_view text);

// printf for every line that shows outside text. The format is the
// program's own and is printed as it stands, line feeds included; every
// %s and %c argument is escaped as above, so a name holding a line feed
// cannot start a line of its own. A precision limits the bytes read from
// the argument (as printf does); a width pads the text as printed, escapes
// counted. Number conversions behave as in printf; %n and wide characters
// are not supported.
std::string format_escaped(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// The same written to `out` in one piece; false when the write failed.
bool print_escaped(FILE *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool vprint_escaped(FILE *out, const char *format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace velm::text
