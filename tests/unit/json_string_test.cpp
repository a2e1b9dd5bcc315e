// Text from outside as a JSON string: escapes, and U+FFFD for every piece
// that is not UTF-8, byte for byte as the document has always written them.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "report/json_string.h"

namespace {

struct StringCase {
    const char *name;
    std::string text;
    std::string literal;
};

void PrintTo(const StringCase &c, std::ostream *os) { *os << c.name; }

class JsonString : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonString, IsWrittenAsTheDocumentWritesIt) {
    std::string out = "x";
    velm::report::append_json_string(out, GetParam().text);
    EXPECT_EQ(out, "x" + GetParam().literal);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    ::testing::Values(
        StringCase{"empty", "", "\"\""}, StringCase{"plain", "Slot 1", "\"Slot 1\""},
        StringCase{"quote_backslash_slash", "a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        StringCase{"short_escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        // Lower-case hex, four digits.
        StringCase{"other_control_bytes", std::string("\x00\x01\x0b\x1b\x1f", 5), "\"\\u0000\\u0001\\u000b\\u001b\\u001f\""},
        StringCase{"del_and_space_as_they_are", "\x7f \x7e", "\"\x7f \x7e\""},
        StringCase{"utf8_of_every_length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                   "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
        StringCase{"stray_continuation_bytes", "a\x80\xBF" "b", "\"a" + kFffd + kFffd + "b\""},
        StringCase{"bytes_that_never_lead", "\xC0\xC1\xF5\xFF", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
        // The byte that breaks a sequence is read again, as a start of its own.
        StringCase{"sequence_broken_by_ascii", "\xE2\x82" "A", "\"" + kFffd + "A\""},
        StringCase{"sequence_broken_by_a_lead", "\xE2\xC3\xA9", "\"" + kFffd + "\xC3\xA9\""},
        StringCase{"sequence_broken_by_a_control_byte", "\xF0\x9F\x1b", "\"" + kFffd + "\\u001b\""},
        StringCase{"sequence_cut_by_the_end", "ab\xF0\x9F\x98", "\"ab" + kFffd + "\""},
        StringCase{"overlong_forms", "\xE0\x80\xAF", "\"" + kFffd + kFffd + kFffd + "\""},
        StringCase{"surrogate", "\xED\xA0\x80", "\"" + kFffd + kFffd + kFffd + "\""},
        StringCase{"past_u10ffff", "\xF4\x90\x80\x80", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
        StringCase{"largest_of_each_first_byte_range", "\xED\x9F\xBF\xF0\x90\x80\x80",
                   "\"\xED\x9F\xBF\xF0\x90\x80\x80\""}),
    [](const ::testing::TestParamInfo<StringCase> &p) { return std::string(p.param.name); });

// Every byte at every place of a longer text, across the eight-byte words
// the plain runs are looked at in: alone among plain bytes it is itself, its
// escape, or U+FFFD (no byte from 0x80 up begins a character on its own).
TEST(JsonStringRuns, EveryByteAtEveryPlaceOfALongText) {
    const std::string plain = "0123456789abcdefghijklmnopqrstu";  // 31 bytes: words and a tail
    for (int value = 0; value < 256; ++value) {
        const auto b = static_cast<char>(value);
        std::string expected;
        switch (value) {
        case '"': expected = "\\\""; break;
        case '\\': expected = "\\\\"; break;
        case '\b': expected = "\\b"; break;
        case '\t': expected = "\\t"; break;
        case '\n': expected = "\\n"; break;
        case '\f': expected = "\\f"; break;
        case '\r': expected = "\\r"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", value);
            expected = value < 0x20 ? escape : value < 0x80 ? std::string(1, b) : kFffd;
        }
        }
        for (size_t at = 0; at <= plain.size(); ++at) {
            std::string text = plain.substr(0, at) + b + plain.substr(at);
            std::string out;
            velm::report::append_json_string(out, text);
            std::string wanted = "\"";
            wanted.append(plain, 0, at).append(expected).append(plain, at).append("\"");
            ASSERT_EQ(out, wanted) << value << " at " << at;
        }
    }
}

}  // namespace
