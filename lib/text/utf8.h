#pragma once

// Where the UTF-8 characters of a text from outside begin and end: for the
// escape, which must tell a C1 control written as a character from a stray
// byte, and for the JSON report, which replaces what is not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace velm::text {

// The piece of `text` at its start (which must not be empty): a whole
// well-formed character (no overlong forms, no surrogates, nothing past
// U+10FFFF), or else the longest start of one that the text holds, at
// least one byte. A piece that is not a character ends before the byte
// that broke it, so that byte is read again as the start of the next.
struct Utf8Piece {
    size_t size;
    bool character;
};

Utf8Piece utf8_piece(std::string_view text);

// U+FFFD, written for what is not UTF-8.
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Appends the piece of `text` that begins at `at` to `out`: the character,
// or U+FFFD for a piece that is not one; returns where the next piece begins.
size_t append_utf8_piece(std::string &out, std::string_view text, size_t at);

}  // namespace velm::text
