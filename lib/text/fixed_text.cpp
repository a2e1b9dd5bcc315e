#include "text/fixed_text.h"

#include <cstring>

namespace velm::text {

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
    constexpr char kHex[] = "0123456789abcdef";
    char text[32];  // 16 digits at most, or as many as asked below that
    if (digits > sizeof text) digits = sizeof text;
    size_t at = sizeof text;
    while ((value != 0 || sizeof text - at < digits) && at > 0) {
        text[--at] = kHex[value & 0xF];
        value >>= 4;
    }
    return add(std::string_view(text + at, sizeof text - at));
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
