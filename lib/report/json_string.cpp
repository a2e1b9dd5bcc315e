/*
 * Builds the literal in one pass, alternating bulk copies of plain runs with single steps: an
 * ASCII byte goes through the escaper, a byte from 0x80 up through the UTF-8 helper.
 */
#include "report/json_string.h"

#include <cstdint>

#include "text/escape.h"
#include "text/utf8.h"

namespace velm::report {

namespace {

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
    out += "\\u00";
    velm::text::append_hex_digits(out, c);
}

}  // namespace

// Appends without clearing `out`; `text` must not view `out`, whose growth may move the bytes.
void append_json_string(std::string &out, std::string_view text) {
    out += '"';
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // A run of bytes written as they are, most texts whole, goes in at once.
        size_t plain = velm::text::plain_ascii_prefix(text.substr(i), '"', '\\');
        out.append(text.substr(i, plain));
        i += plain;
        // The run may reach the end, where text[i] would read past the view.
        if (i == size) break;
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            append_escaped(out, b);
            ++i;
            continue;
        }
        // The scan resumes at the returned index, which must lie past i for the loop to end.
        i = velm::text::append_utf8_piece(out, text, i);
    }
    out += '"';
}

}  // namespace velm::report
