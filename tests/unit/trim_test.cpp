#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "text/trim.h"

using velm::test::capture_stdout;

namespace {

struct TrimCase {
    const char *name;
    void (*trim)(char *);
    const char *input;
    const char *result;
    const char *debug;  // what debug mode prints, blanks other than spaces escaped
};

// GoogleTest finds this through the namespace of TrimCase and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const TrimCase &c, std::ostream *os) { *os << c.name; }

class TrimTest : public ::testing::TestWithParam<TrimCase> {
protected:
    void SetUp() override { velm::test::reset_library_state(); }
    void TearDown() override { velm::test::reset_library_state(); }
};

TEST_P(TrimTest, TrimsInPlaceAndTracesInDebugMode) {
    const TrimCase &c = GetParam();
    char buffer[256];
    // The functions write to their argument and a string literal must not be written to, so each
    // run works on a copy.
    std::snprintf(buffer, sizeof buffer, "%s", c.input);

    g_debug_message_open = 1;
    std::string out = capture_stdout([&] { c.trim(buffer); });
    EXPECT_STREQ(buffer, c.result);
    EXPECT_EQ(out, c.debug);

    // Silent without debug mode, same result.
    std::snprintf(buffer, sizeof buffer, "%s", c.input);
    g_debug_message_open = 0;
    EXPECT_EQ(capture_stdout([&] { c.trim(buffer); }), "");
    EXPECT_STREQ(buffer, c.result);
}

// The head trim takes spaces and tabs but stops at a line feed; the tail trim takes carriage
// returns and line feeds as well. The second trace line appears only if something was removed: "
// \tabc" loses 3 characters and prints both lines, "\nabc" loses none and prints one. The case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(
        TrimCase{"head_spaces_and_tab", str_eliminate_header_space, "  \tabc", "abc",
                 "check head char of !  \\x09abc!\nremove head 3 char !abc!\n"},
        TrimCase{"head_line_feed_kept", str_eliminate_header_space, "\nabc", "\nabc", "check head char of !\\x0aabc!\n"},
        TrimCase{"head_blanks_only", str_eliminate_header_space, " \t ", "", "check head char of ! \\x09 !\nremove head 3 char !!\n"},
        TrimCase{"head_inner_blanks_kept", str_eliminate_header_space, " a b ", "a b ",
                 "check head char of ! a b !\nremove head 1 char !a b !\n"},
        TrimCase{"tail_space_cr_lf", str_eliminate_end_space, "abc \r\n", "abc",
                 "check tail char of !abc \\x0d\\x0a!\nremove tail 3 char !abc!\n"},
        TrimCase{"tail_blanks_only", str_eliminate_end_space, " \t\r\n", "",
                 "check tail char of ! \\x09\\x0d\\x0a!\nremove tail 4 char !!\n"},
        TrimCase{"tail_nothing_to_remove", str_eliminate_end_space, "abc", "abc", "check tail char of !abc!\n"},
        TrimCase{"tail_leading_blanks_kept", str_eliminate_end_space, " a\t", " a",
                 "check tail char of ! a\\x09!\nremove tail 1 char ! a!\n"},
        TrimCase{"upper_case", str_upper_case, "eth0-a_bypass", "ETH0-A_BYPASS", ""},
        TrimCase{"upper_case_leaves_high_bytes", str_upper_case, "z\xe4\x7f{1/", "Z\xe4\x7f{1/", ""}),
    [](const ::testing::TestParamInfo<TrimCase> &p) { return std::string(p.param.name); });

// The view leaves what the two trims leave, one after the other, and traces nothing.
TEST(TrimmedView, LeavesWhatTheTwoTrimsLeave) {
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    // The mixed inputs matter most: in "\r abc" the head trim stops at the carriage return, so the
    // space behind it stays too. " \n " ends up empty because the tail trim removes the line feed
    // the head trim left.
    for (const char *input : {"", "abc", "  \tabc", "abc \r\n", " \t\r\n", "\nabc", " a b ", "\r abc", " \n "}) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", input);
        // The capture only keeps the traces of the two trims out of the test's own output.
        capture_stdout([&] {
            str_eliminate_header_space(buffer);
            str_eliminate_end_space(buffer);
        });
        std::string viewed;
        EXPECT_EQ(capture_stdout([&] { viewed = std::string(trimmed_view(input)); }), "");
        EXPECT_EQ(viewed, buffer) << '"' << input << '"';
    }
    velm::test::reset_library_state();
}

TEST(TrimNullAndEmpty, AreAcceptedAndSilent) {
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    char empty[4] = "";
    std::string out = capture_stdout([&] {
        for (void (*trim)(char *) : {static_cast<void (*)(char *)>(str_eliminate_header_space),
                                     static_cast<void (*)(char *)>(str_eliminate_end_space),
                                     str_upper_case}) {
            trim(nullptr);
            trim(empty);
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_STREQ(empty, "");
    velm::test::reset_library_state();
}

}  // namespace
