#pragma once

// Short texts of numbers put together by hand: a report row or a sysfs
// name holds a handful of fixed-width hex fields, and thousands of them
// through snprintf cost more than the rest of the scan. Each piece gives
// exactly what its printf conversion gives, and the text is cut where
// snprintf would cut it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velm::text {

// Appends to a fixed buffer, always NUL-terminated, never past its end.
class FixedText {
public:
    // `size` is at least 1.
    FixedText(char *buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    template <size_t N>
    explicit FixedText(char (&buffer)[N]) : FixedText(buffer, N) {}

    // Both are inline: a row writes a dozen pieces, each a few instructions.
    FixedText &add(std::string_view text) {
        size_t room = size_ - 1 - used_;
        size_t n = text.size() < room ? text.size() : room;
        if (n < text.size()) fits_ = false;
        if (n > 0) std::memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        buffer_[used_] = '\0';
        return *this;
    }
    // printf's "%.Nx" with N = `digits`: lower-case hex, at least that many
    // digits (up to 32), all of them when the value needs more ("%.0x" of
    // 0 is "").
    FixedText &hex(uint64_t value, size_t digits) {
        if (digits > kMostDigits) digits = kMostDigits;
        size_t needed = 0;
        for (uint64_t rest = value; rest != 0; rest >>= 4) ++needed;
        size_t n = needed > digits ? needed : digits;
        if (used_ + n >= size_) return cut_hex(value, n);
        for (size_t i = n; i-- > 0; value >>= 4) buffer_[used_ + i] = kHex[value & 0xF];
        used_ += n;
        buffer_[used_] = '\0';
        return *this;
    }
    // printf's "%d".
    FixedText &decimal(long long value);

    // False when something was cut.
    bool fits() const { return fits_; }
    size_t size() const { return used_; }
    std::string_view view() const { return {buffer_, used_}; }

private:
    static constexpr size_t kMostDigits = 32;
    static constexpr char kHex[] = "0123456789abcdef";
    // The `n` digits of `value` where they do not all fit: as many as do.
    FixedText &cut_hex(uint64_t value, size_t n);

    char *buffer_;
    size_t size_;
    size_t used_ = 0;
    bool fits_ = true;
};

}  // namespace velm::text
