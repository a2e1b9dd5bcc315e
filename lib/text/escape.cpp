#include "text/escape.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace velm::text {

size_t plain_ascii_prefix(std::string_view text, unsigned char stop, unsigned char other_stop) {
    // Eight bytes at a time while none of them is below 0x20, a stop or from
    // 0x80 up: a byte below 0x20 borrows into its top bit when 0x20 is taken
    // from it, a stop does so once it is XORed to 0 and 1 is taken, and a
    // byte from 0x80 up has the top bit itself. The first byte that is no
    // plain one always shows; those after it may show wrongly, and are then
    // looked at one by one.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kTops = 0x8080808080808080ULL;
    const uint64_t stops = stop * kOnes;
    const uint64_t other_stops = other_stop * kOnes;
    size_t n = 0;
    for (; n + 8 <= text.size(); n += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + n, sizeof word);
        uint64_t at_stop = word ^ stops;
        uint64_t at_other_stop = word ^ other_stops;
        if (((word - 0x20 * kOnes) | (at_stop - kOnes) | (at_other_stop - kOnes) | word) & kTops) break;
    }
    for (; n < text.size(); ++n) {
        auto b = static_cast<unsigned char>(text[n]);
        if (b < 0x20 || b >= 0x80 || b == stop || b == other_stop) break;
    }
    return n;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// How many bytes at the start of `text` (not empty) go together, and
// whether they are escaped, for the terminal.
struct Run {
    size_t size;
    bool escaped;
};

// A character that turns the text around or is a C1 control: escaped.
bool is_steering_character(std::string_view c) {
    // Compared as unsigned, because a plain char of 0x80 or above can be negative and would match
    // none of these values.
    const auto b = [c](size_t i) { return static_cast<uint8_t>(c[i]); };
    if (c.size() == 2) return b(0) == 0xC2 && b(1) <= 0x9F;  // U+0080-U+009F
    if (c.size() != 3 || b(0) != 0xE2) return false;
    return (b(1) == 0x80 && b(2) >= 0xAA && b(2) <= 0xAE) ||  // U+202A-U+202E
           (b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9);    // U+2066-U+2069
}

Run terminal_run(std::string_view text) {
    const auto first = static_cast<uint8_t>(text[0]);
    if (first < 0x80) return {1, is_control_byte(first)};
    // The bytes C2 9B form one character and are escaped together as \xc2\x9b. A cut-off E2 80 is
    // no character, so E2 is kept alone and 80 is escaped as the next run.
    Utf8Piece piece = utf8_piece(text);
    if (piece.character) return {piece.size, is_steering_character(text.substr(0, piece.size))};
    // No character: each byte alone, a stray C1 byte escaped.
    return {1, first <= 0x9F};
}

void append_escape(std::string &out, unsigned char byte) {
    out += "\\x";
    append_hex_digits(out, byte);
}

// Calls `emit(bytes, escaped)` for each run of the text, in order, until
// it returns false.
template <typename Emit>
void for_each_run(std::string_view text, KeptByte kept, Emit emit) {
    while (!text.empty()) {
        // A run has at least one byte, so remove_prefix always moves on and the loop ends.
        Run run = kept != nullptr ? Run{1, !kept(static_cast<unsigned char>(text[0]))} : terminal_run(text);
        if (!emit(text.substr(0, run.size), run.escaped)) return;
        text.remove_prefix(run.size);
    }
}

// How many bytes at the start of `text` are printable ASCII, which the
// terminal's escape keeps as they are: most text is only that.
size_t plain_prefix(std::string_view text) { return plain_ascii_prefix(text, 0x7F, 0x7F); }

// Appends the text escaped to `out`.
void append_escaped(std::string &out, std::string_view text, KeptByte kept) {
    if (kept == nullptr) {
        size_t plain = plain_prefix(text);
        out.append(text.substr(0, plain));
        if (plain == text.size()) return;
        text.remove_prefix(plain);
    }
    for_each_run(text, kept, [&out](std::string_view bytes, bool escape) {
        if (!escape) {
            out += bytes;
            return true;
        }
        for (char c : bytes) append_escape(out, static_cast<unsigned char>(c));
        return true;
    });
}

std::string escaped(std::string_view text, KeptByte kept) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, kept);
    return out;
}

}  // namespace

void append_hex_digits(std::string &out, unsigned char byte) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

std::string hex_escape(std::string_view text) { return escaped(text, nullptr); }

void append_hex_escaped(std::string &out, std::string_view text) { append_escaped(out, text, nullptr); }

std::string hex_escape(std::string_view text, KeptByte kept) { return escaped(text, kept); }

const char *hex_escape(char *dst, size_t size, std::string_view text) {
    if (size == 0) return dst;
    size_t used = 0;
    for_each_run(text, nullptr, [&](std::string_view bytes, bool escape) {
        std::string piece = escape ? escaped(bytes, nullptr) : std::string(bytes);
        // The >= keeps one byte for the terminator: with size 8, a four-byte escape fits after 3
        // bytes but not after 4.
        if (used + piece.size() >= size) return false;
        piece.copy(dst + used, piece.size());
        used += piece.size();
        return true;
    });
    dst[used] = '\0';
    return dst;
}

bool has_control_bytes(std::string_view text) {
    bool found = false;
    for_each_run(text, nullptr, [&found](std::string_view, bool escape) {
        // The walk stops at the first escaped run, so the last value stored is the answer.
        found = escape;
        return !escape;
    });
    return found;
}

std::string quoted(std::string_view text) { return '"' + hex_escape(text) + '"'; }

namespace detail {

std::string format_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs a copy taken before it.
    va_copy(again, args);
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string out;
    // n leaves out the terminator: 255 bytes still fit the buffer, 256 take the second pass. A
    // negative n, a formatting error, gives an empty string.
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The extra byte is the string's own terminator, which vsnprintf overwrites with its NUL.
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    va_end(args);
    return out;
}

}  // namespace detail

}  // namespace velm::text
