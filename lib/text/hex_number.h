#pragma once

// Hexadecimal numbers read from a piece of text, as strtoul(text, nullptr,
// 16) reads them from a C string, but from a std::string_view: no copy
// into a NUL-terminated buffer first, which the scan's location parts
// would need by the thousand.

#include <string_view>

namespace velm::text {

// What strtoul gives in base 16 for a C string holding `text` (the text
// ending at its end or at a NUL): leading white space, a sign and "0x" are
// taken, reading stops at the first byte that is no hex digit, 0 when there
// is none, ULONG_MAX when the value does not fit, and a minus sign negates
// in unsigned arithmetic.
unsigned long hex_value(std::string_view text);

}  // namespace velm::text
