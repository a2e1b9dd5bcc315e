#include "text/hex_number.h"

#include <climits>

namespace velm::text {

namespace {

constexpr signed char kNoDigit = -1;

// Each byte's value as a hex digit, or kNoDigit (a NUL included).
constexpr auto kDigitValues = [] {
    struct Table {
        signed char value[256];
    } table{};
    for (int c = 0; c < 256; ++c) {
        table.value[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                         : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                                : kNoDigit;
    }
    return table;
}();

int hex_digit(char c) { return kDigitValues.value[static_cast<unsigned char>(c)]; }

// strtoul's white space in the C locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

unsigned long hex_value(std::string_view text) {
    const char *p = text.data();
    const char *end = p + text.size();
    while (p != end && is_space(*p)) ++p;
    bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    // "0x" counts only with a digit after it; "0xg" reads as 0.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) != kNoDigit) p += 2;
    unsigned long value = 0;
    bool overflow = false;
    for (int digit; p != end && (digit = hex_digit(*p)) != kNoDigit; ++p) {
        if (value > (ULONG_MAX >> 4)) overflow = true;
        value = value << 4 | static_cast<unsigned long>(digit);
    }
    if (overflow) return ULONG_MAX;
    return negative ? 0UL - value : value;
}

}  // namespace velm::text
