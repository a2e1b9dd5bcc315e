#include "text/fixed_text.h"

#include <cstring>

namespace velm::text {

namespace {
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

FixedText &FixedText::add(std::string_view text) {
    size_t room = size_ - 1 - used_;
    size_t n = text.size() < room ? text.size() : room;
    if (n < text.size()) fits_ = false;
    if (n > 0) std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    buffer_[used_] = '\0';
    return *this;
}

FixedText &FixedText::hex(uint64_t value, size_t digits) {
    constexpr size_t kMostDigits = 32;
    if (digits > kMostDigits) digits = kMostDigits;
    size_t needed = 0;
    for (uint64_t rest = value; rest != 0; rest >>= 4) ++needed;
    size_t n = needed > digits ? needed : digits;
    if (used_ + n >= size_) {
        // Cut: written in full aside, then as much as fits.
        char text[kMostDigits];
        for (size_t i = n; i-- > 0; value >>= 4) text[i] = kHex[value & 0xF];
        return add(std::string_view(text, n));
    }
    for (size_t i = n; i-- > 0; value >>= 4) buffer_[used_ + i] = kHex[value & 0xF];
    used_ += n;
    buffer_[used_] = '\0';
    return *this;
}

FixedText &FixedText::decimal(long long value) {
    char text[24];
    size_t at = sizeof text;
    // In unsigned arithmetic, so the most negative value turns too.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        text[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text[--at] = '-';
    return add(std::string_view(text + at, sizeof text - at));
}

}  // namespace velm::text
