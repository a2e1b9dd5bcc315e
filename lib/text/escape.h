#pragma once

// Text from outside (interface names, firmware designations, names from the
// input files) is printed through this step: a byte below 0x20 or 0x7F
// becomes "\xNN" (lower-case hex), so nobody who controls a name can move
// the cursor, retitle the terminal or forge a row. Bytes from 0x80 up are
// left alone, since names may be UTF-8. Text without such bytes comes back
// unchanged.

#include <cstddef>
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

}  // namespace velm::text
