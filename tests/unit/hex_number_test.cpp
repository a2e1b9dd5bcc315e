#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "text/hex_number.h"

namespace {

TEST(HexNumber, ReadsWhatStrtoulReads) {
    // Plain digits of both cases, what strtoul skips before the digits, a
    // prefix with and without a digit after it, signs, a stop in the middle,
    // nothing to read, and values too wide for an unsigned long.
    const char *texts[] = {"0",  "5e",  "00", "3",   "fF",  "A0",   " 1c",  "\t\n1c", "+1c",   "-1",
                           "-0", "0x1c", "0X1C", "0x", "0xg", "-0x2", "1cg7", "",     "g",     "x1",
                           "  ", "+",   "-",  "ffffffffffffffff", "10000000000000000", "-10000000000000000",
                           "0000000000000000000000ff"};
    for (const char *text : texts) {
        EXPECT_EQ(velm::text::hex_value(text), std::strtoul(text, nullptr, 16)) << '"' << text << '"';
    }
}

TEST(HexNumber, StopsAtTheEndOfThePieceOrAtANul) {
    std::string_view path = "5e:00.3";
    EXPECT_EQ(velm::text::hex_value(path.substr(0, 2)), 0x5eUL);
    EXPECT_EQ(velm::text::hex_value(path.substr(3, 2)), 0UL);
    EXPECT_EQ(velm::text::hex_value(std::string_view("1\0002", 3)), 1UL);
    EXPECT_EQ(velm::text::hex_value(std::string_view("0x", 2)), 0UL);
}

}  // namespace
