/*
 * Writes digits into a local buffer from the last one backwards, then hands the finished piece to
 * add.
 */
#include "text/fixed_text.h"

#include <cstring>

namespace velm::text {

FixedText &FixedText::cut_hex(uint64_t value, size_t n) {
    // n must not exceed kMostDigits. Higher digits are dropped: 0x1234 with n = 2 gives "34".
    char text[kMostDigits];
    for (size_t i = n; i-- > 0; value >>= 4) text[i] = kHex[value & 0xF];
    return add(std::string_view(text, n));
}

FixedText &FixedText::decimal(long long value) {
    char text[24];
    size_t at = sizeof text;
    // In unsigned arithmetic, so the most negative value turns too.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // The body runs before the test, so 0 still yields one digit.
    do {
        text[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text[--at] = '-';
    return add(std::string_view(text + at, sizeof text - at));
}

}  // namespace velm::text
