#include <gtest/gtest.h>

#include <string>

#include "text/escape.h"

namespace {

using velm::text::escape_control_bytes;
using velm::text::has_control_bytes;

struct EscapeCase {
    std::string input;
    std::string printed;
};

TEST(EscapeTest, ControlBytesBecomeHexEscapesAndEverythingElseStays) {
    const EscapeCase cases[] = {
        {"eth0", "eth0"},
        {"", ""},
        {"\x1b]0;owned\a", "\\x1b]0;owned\\x07"},
        {"LAN\r1\tx\n", "LAN\\x0d1\\x09x\\x0a"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},  // UTF-8 and high bytes are left alone
        {"\\x1b", "\\x1b"},                      // a backslash is not a control byte
    };
    for (const EscapeCase &c : cases) {
        EXPECT_EQ(escape_control_bytes(c.input), c.printed) << c.printed;
        EXPECT_EQ(has_control_bytes(c.input), c.input != c.printed) << c.printed;
    }
}

TEST(EscapeTest, FixedBufferKeepsWholeEscapesOnly) {
    char buffer[8];
    EXPECT_STREQ(escape_control_bytes(buffer, sizeof buffer, "abcdefghij"), "abcdefg");
    EXPECT_STREQ(escape_control_bytes(buffer, sizeof buffer, "abcde\x1b"), "abcde");
    EXPECT_STREQ(escape_control_bytes(buffer, sizeof buffer, "abc\x1b"), "abc\\x1b");
    EXPECT_STREQ(escape_control_bytes(buffer, 1, "abc"), "");
}

}  // namespace
