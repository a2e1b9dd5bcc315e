/*
 * Finds character borders by looking up what a lead byte demands and then taking continuation
 * bytes while they fit. A piece is at least one byte long, so a caller that steps by its size
 * always advances.
 */
#include "text/utf8.h"

#include <cstdint>

namespace velm::text {

namespace {

// The continuation bytes a lead byte needs, and the range its first one
// must lie in; 0 continuations for a byte that cannot lead.
struct Lead {
    // 0 marks a byte that is a whole ASCII character, a negative value one that cannot begin a
    // character.
    int continuations;
    uint8_t low;
    uint8_t high;
};

Lead lead_of(uint8_t b) {
    if (b < 0x80) return {0, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    // Must come before the E1-EF test, which includes ED and would let surrogates through.
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

}  // namespace

Utf8Piece utf8_piece(std::string_view text) {
    const auto b = static_cast<uint8_t>(text[0]);
    const Lead lead = lead_of(b);
    if (lead.continuations == 0) return {1, true};
    if (lead.continuations < 0) return {1, false};
    size_t next = 1;
    int taken = 0;
    while (taken < lead.continuations && next < text.size()) {
        const auto c = static_cast<uint8_t>(text[next]);
        // Only the first continuation byte has a narrowed range. For E2 82 41 the loop takes 82
        // and stops at 41, giving size 2 and no character.
        const uint8_t low = taken == 0 ? lead.low : 0x80;
        const uint8_t high = taken == 0 ? lead.high : 0xBF;
        if (c < low || c > high) break;
        ++taken;
        ++next;
    }
    return {next, taken == lead.continuations};
}

// `at` must lie before the end of the text. A broken piece of several bytes gives one U+FFFD, not
// one for each byte.
size_t append_utf8_piece(std::string &out, std::string_view text, size_t at) {
    const Utf8Piece piece = utf8_piece(text.substr(at));
    if (piece.character) {
        out.append(text.substr(at, piece.size));
    } else {
        out += kReplacementCharacter;
    }
    return at + piece.size;
}

}  // namespace velm::text
