#pragma once

// Well-formed UTF-8, as the JSON document and the metrics exposition need
// it: no overlong forms, no surrogates, nothing past U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace velm::text {

// U+FFFD, written for what is not UTF-8.
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

struct Utf8Piece {
    size_t end = 0;      // where the next piece begins
    bool valid = false;  // a whole character from `at` to `end`
};

// The piece of `text` that begins at `at`, a byte from 0x80 up: a whole
// character, or the maximal piece that cannot begin or continue one (an
// unfinished sequence counts once, and the byte that broke it begins the
// next piece).
Utf8Piece utf8_piece(std::string_view text, size_t at);

// Appends that piece to `out`, the character or U+FFFD; returns where the
// next piece begins.
size_t append_utf8_piece(std::string &out, std::string_view text, size_t at);

}  // namespace velm::text
