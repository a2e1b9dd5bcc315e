#include "text/bounded_copy.h"

#include <cstdio>
#include <cstring>

namespace velm::text {

bool copy_text(char *dst, size_t size, std::string_view src) {
    if (dst == nullptr || size == 0) return src.empty();
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    if (n > 0) std::memmove(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
    return n == src.size();
}

bool copy_text(std::string &dst, std::string_view src, size_t size) {
    size_t nul = src.find('\0');
    std::string_view text = src.substr(0, nul);
    size_t limit = size == 0 ? 0 : size - 1;
    dst.assign(text.substr(0, limit));
    return nul == std::string_view::npos && text.size() <= limit;
}

bool format_text(std::string &dst, size_t size, const char *format, ...) {
    if (size == 0) {
        dst.clear();
        return false;
    }
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        dst.clear();
        return false;
    }
    size_t limit = size - 1;
    size_t made = static_cast<size_t>(n);
    if (made >= sizeof buffer) {
        // Longer than the buffer: made again at its length.
        std::string whole(made + 1, '\0');
        va_start(args, format);
        std::vsnprintf(whole.data(), whole.size(), format, args);
        va_end(args);
        whole.resize(made);
        dst.assign(whole, 0, made < limit ? made : limit);
    } else {
        dst.assign(buffer, made < limit ? made : limit);
    }
    size_t nul = dst.find('\0');
    if (nul != std::string::npos) dst.resize(nul);
    return made <= limit;
}

bool format_text(char *dst, size_t size, const char *format, ...) {
    if (dst == nullptr || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dst, size, format, args);
    va_end(args);
    return n >= 0 && static_cast<size_t>(n) < size;
}

}  // namespace velm::text
