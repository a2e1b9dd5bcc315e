/*
 * Each function bounds its text to a size and returns whether all of it fitted.
 */
#include "text/bounded_copy.h"

#include <cstdio>
#include <cstring>

namespace velm::text {

bool copy_text(char *dst, size_t size, std::string_view src) {
    if (dst == nullptr || size == 0) return src.empty();
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    // memmove, so `src` may overlap `dst`.
    if (n > 0) std::memmove(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
    return n == src.size();
}

bool copy_text(std::string &dst, std::string_view src, size_t size) {
    size_t nul = src.find('\0');
    std::string_view text = src.substr(0, nul);
    // Without the test, size 0 would wrap to a huge limit.
    size_t limit = size == 0 ? 0 : size - 1;
    dst.assign(text.substr(0, limit));
    return nul == std::string_view::npos && text.size() <= limit;
}

bool format_text(char *dst, size_t size, const char *format, ...) {
    if (dst == nullptr || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dst, size, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so n equal to size already means a
    // cut.
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace velm::text
