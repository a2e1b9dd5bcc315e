#include "report/json_string.h"

#include <cstdint>

namespace velm::report {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

void append_escaped(std::string &out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    if (c >= 0x20) {
        out += static_cast<char>(c);
        return;
    }
    constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    out.append(escape, sizeof escape);
}

// The continuation bytes a lead byte needs, and the range its first one
// must lie in (well-formed UTF-8: no overlong forms, no surrogates, nothing
// past U+10FFFF); 0 continuations for a byte that cannot lead.
struct Lead {
    int continuations;
    uint8_t low;
    uint8_t high;
};

Lead lead_of(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

void append_json_string(std::string &out, std::string_view text) {
    out += '"';
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            append_escaped(out, b);
            ++i;
            continue;
        }
        const Lead lead = lead_of(b);
        size_t next = i + 1;
        int taken = 0;
        while (taken < lead.continuations && next < size) {
            const auto c = static_cast<uint8_t>(text[next]);
            const uint8_t low = taken == 0 ? lead.low : 0x80;
            const uint8_t high = taken == 0 ? lead.high : 0xBF;
            if (c < low || c > high) break;
            ++taken;
            ++next;
        }
        if (lead.continuations > 0 && taken == lead.continuations) {
            out.append(text.data() + i, next - i);
        } else {
            out += kReplacement;
        }
        i = next;
    }
    out += '"';
}

}  // namespace velm::report
