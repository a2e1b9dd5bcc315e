#pragma once

// Short texts of numbers put together by hand: a report row or a sysfs
// name holds a handful of fixed-width hex fields, and thousands of them
// through snprintf cost more than the rest of the scan. Each piece gives
// exactly what its printf conversion gives, and the text is cut where
// snprintf would cut it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velm::text {

// Appends to a fixed buffer, always NUL-terminated, never past its end.
class FixedText {
public:
    // `size` is at least 1.
    FixedText(char *buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    template <size_t N>
    explicit FixedText(char (&buffer)[N]) : FixedText(buffer, N) {}

    FixedText &add(std::string_view text);
    // printf's "%.Nx" with N = `digits`: lower-case hex, at least that many
    // digits (up to 32), all of them when the value needs more ("%.0x" of
    // 0 is "").
    FixedText &hex(uint64_t value, size_t digits);
    // printf's "%d".
    FixedText &decimal(long long value);

    // False when something was cut.
    bool fits() const { return fits_; }
    size_t size() const { return used_; }
    std::string_view view() const { return {buffer_, used_}; }

private:
    char *buffer_;
    size_t size_;
    size_t used_ = 0;
    bool fits_ = true;
};

}  // namespace velm::text
