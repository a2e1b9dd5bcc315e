// A label value of the exposition: what the format requires escaped, what
// it cannot carry made printable, everything else as it is.

#include <gtest/gtest.h>

#include <string>

#include "report/metrics.h"

namespace {

// The text is a std::string so that a NUL inside it counts as data; nul_inside passes its length,
// 3, for the same reason.
struct LabelCase {
    const char *name;
    std::string text;
    std::string written;
};

void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }

class LabelValue : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelValue, IsWrittenAsTheFormatReadsIt) {
    // The "x" already there must survive: the function appends to what it is given and does not
    // start afresh.
    std::string out = "x";
    velm::report::append_label_value(out, GetParam().text);
    EXPECT_EQ(out, "x" + GetParam().written);
}

// Bytes that are not valid UTF-8 become U+FFFD (EF BF BD). The cut sequence E2 82 gives one for
// both bytes, and the quote after it is still escaped; C0 AF gives two and ED A0 80 three. In the
// utf8 case the literal is split before "de", since a hex escape would take those letters as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelValue,
    ::testing::Values(LabelCase{"plain", "Slot 1", "Slot 1"}, LabelCase{"empty", "", ""},
                      LabelCase{"quote", "a\"b", "a\\\"b"}, LabelCase{"backslash", "a\\b", "a\\\\b"},
                      LabelCase{"line_feed", "a\nb", "a\\nb"},
                      // velm's \xNN, whose backslash the format escapes in turn.
                      LabelCase{"escape_byte", "a\x1b[1Ab", "a\\\\x1b[1Ab"},
                      LabelCase{"tab_and_cr", "\t\r", "\\\\x09\\\\x0d"}, LabelCase{"del", "\x7f", "\\\\x7f"},
                      LabelCase{"nul_inside", std::string("a\0b", 3), "a\\\\x00b"},
                      LabelCase{"utf8", "Fl\xc3\xb8" "de \xe2\x82\xac \xf0\x9f\x94\x8c", "Fl\xc3\xb8" "de \xe2\x82\xac \xf0\x9f\x94\x8c"},
                      LabelCase{"stray_continuation", "a\x80z", "a\xef\xbf\xbdz"},
                      LabelCase{"cut_sequence_then_quote", "\xe2\x82\"", "\xef\xbf\xbd\\\""},
                      LabelCase{"overlong", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
                      LabelCase{"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}),
    [](const ::testing::TestParamInfo<LabelCase> &p) { return p.param.name; });

}  // namespace
