/*
 * Builds the property lines for udev. Both public functions first check whether a byte falls
 * outside the plain set, then let property_lines write the plain line and, if needed, the _ENC
 * line.
 */
#include "naming/udev_value.h"

#include "text/escape.h"

namespace velm::naming {

namespace {

bool needs_encoding(std::string_view value) {
    for (char c : value) {
        if (!is_plain_udev_byte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

// Each replaced byte gives one "_", so the plain value keeps its length; different values can
// therefore become the same text.
void append_plain(std::string &out, std::string_view value) {
    for (char c : value) out += is_plain_udev_byte(static_cast<unsigned char>(c)) ? c : '_';
}

void append_encoded(std::string &out, std::string_view value) { out += text::hex_escape(value, is_plain_udev_byte); }

// KEY=... and, with `encode`, KEY_ENC=..., the items joined by spaces.
template <typename Items>
std::string property_lines(std::string_view key, const Items &items, bool encode) {
    std::string out;
    // Pass 0 writes the plain line and pass 1 the encoded one: "WAN 1" gives KEY=WAN_1, then
    // KEY_ENC=WAN\x201.
    for (int pass = 0; pass < (encode ? 2 : 1); ++pass) {
        out += key;
        if (pass == 1) out += "_ENC";
        out += '=';
        bool first = true;
        for (std::string_view item : items) {
            if (!first) out += ' ';
            first = false;
            if (pass == 0) {
                append_plain(out, item);
            } else {
                append_encoded(out, item);
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace

bool is_plain_udev_byte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '+' || c == '-';
}

std::string udev_property(std::string_view key, std::string_view value) {
    std::string_view items[] = {value};
    return property_lines(key, items, needs_encoding(value));
}

std::string udev_list_property(std::string_view key, const std::vector<std::string> &values) {
    bool encode = false;
    // One name that needs encoding is enough to write the _ENC line for the whole list, so both
    // lines hold the same items.
    for (const std::string &value : values) encode = encode || needs_encoding(value);
    return property_lines(key, values, encode);
}

}  // namespace velm::naming
