#include "text/escape.h"

namespace velm::text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

bool has_control_bytes(std::string_view text) {
    for (char c : text) {
        if (is_control_byte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

std::string escape_control_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (!is_control_byte(byte)) {
            out.push_back(c);
            continue;
        }
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

const char *escape_control_bytes(char *dst, size_t size, std::string_view text) {
    if (size == 0) return dst;
    size_t used = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        size_t need = is_control_byte(byte) ? 4 : 1;
        if (used + need >= size) break;
        if (need == 1) {
            dst[used++] = c;
        } else {
            dst[used++] = '\\';
            dst[used++] = 'x';
            dst[used++] = kHex[byte >> 4];
            dst[used++] = kHex[byte & 0xF];
        }
    }
    dst[used] = '\0';
    return dst;
}

}  // namespace velm::text
