/*
 * Checks lines of the form KEY="value", which the library takes apart in the caller's buffer. A
 * match returns 1 and leaves only the value there; a refusal returns 0 and leaves the line, at
 * most without its trailing blanks. Each case compares both the result and the buffer.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "text/key_line.h"

namespace {

struct KeyLineCase {
    const char *line;
    // Holds the equals sign and the opening quote too, so a blank before "=" is no match.
    const char *key;
    int result;
    const char *after;  // the line after the check
};

void PrintTo(const KeyLineCase &c, std::ostream *os) { *os << c.line; }

class KeyLineTest : public ::testing::TestWithParam<KeyLineCase> {
protected:
    void SetUp() override { velm::test::reset_library_state(); }
};

TEST_P(KeyLineTest, LeavesTheValueOrTheLine) {
    const KeyLineCase &c = GetParam();
    char line[1024];
    // The check writes into the line, and a string literal must not be written to.
    std::snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(velm_is_string_format_correct(line, c.key), c.result);
    EXPECT_STREQ(line, c.after);
}

// The last quote ends the value, so quotes inside it stay. Blanks after that quote go, and blanks
// before it belong to the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyLineTest,
    ::testing::Values(KeyLineCase{"NAME=\"Slot 1\"", "NAME=\"", 1, "Slot 1"},
                      KeyLineCase{"NAME=\" Slot 1 \"  \t\r\n", "NAME=\"", 1, " Slot 1 "},
                      KeyLineCase{"NAME=\"a \"quoted\" b\"", "NAME=\"", 1, "a \"quoted\" b"},
                      KeyLineCase{"NAME=\"\"", "NAME=\"", 1, ""},
                      // The key's own quote closes an empty value.
                      KeyLineCase{"NAME=\"", "NAME=\"", 1, ""},
                      KeyLineCase{"NAME=\"  \r\n", "NAME=\"", 1, ""},
                      // No closing quote: rejected, trailing blanks already gone.
                      KeyLineCase{"NAME=\"Slot 1  \r\n", "NAME=\"", 0, "NAME=\"Slot 1"},
                      // Not the key: untouched, so another key can be tried.
                      KeyLineCase{"TYPE=\"9\"  \n", "NAME=\"", 0, "TYPE=\"9\"  \n"},
                      KeyLineCase{"name=\"Slot 1\"", "NAME=\"", 0, "name=\"Slot 1\""},
                      KeyLineCase{"NAME =\"Slot 1\"", "NAME=\"", 0, "NAME =\"Slot 1\""},
                      KeyLineCase{"  NAME=\"Slot 1\"", "NAME=\"", 0, "  NAME=\"Slot 1\""}));

TEST(KeyLineDebug, ARejectedLineNamesTheKey) {
    velm::test::reset_library_state();
    // The switch is global, so the state is reset again at the end.
    g_debug_message_open = 1;
    char line[64] = "TYPE=\"9\"";
    std::string out = velm::test::capture_stdout([&] { velm_is_string_format_correct(line, "NAME=\""); });
    EXPECT_EQ(out, "can't find NAME=\"\n");
    velm::test::reset_library_state();
}

}  // namespace
