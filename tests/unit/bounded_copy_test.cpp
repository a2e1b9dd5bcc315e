/*
 * Checks that copying and formatting into a fixed char array cut the text to fit, keep room for
 * the terminator and return false when something was cut.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/bounded_copy.h"

namespace {

TEST(BoundedCopy, CutsToTheBufferAndAlwaysTerminates) {
    char field[8];
    std::memset(field, 'z', sizeof field);
    EXPECT_FALSE(velm::text::copy_text(field, "0123456789"));
    EXPECT_STREQ(field, "0123456");

    EXPECT_TRUE(velm::text::copy_text(field, "ab"));
    EXPECT_STREQ(field, "ab");
    for (size_t i = 2; i < sizeof field; ++i) EXPECT_EQ(field[i], '\0') << i;  // nothing of the old text behind
}

TEST(BoundedCopy, CopiesWithinTheSameBuffer) {
    // Source and destination overlap here, so the copy must not overwrite bytes it has yet to
    // read.
    char field[16] = "  shifted";
    EXPECT_TRUE(velm::text::copy_text(field, field + 2));
    EXPECT_STREQ(field, "shifted");
}

TEST(BoundedFormat, ReportsACutResult) {
    char field[6];
    EXPECT_TRUE(velm::text::format_text(field, sizeof field, ":%.2x:", 0x1c));
    EXPECT_STREQ(field, ":1c:");
    // The whole text, ":01:02", needs seven bytes with its terminator; six hold ":01:0".
    EXPECT_FALSE(velm::text::format_text(field, sizeof field, ":%.2x:%.2x", 1, 2));
    EXPECT_STREQ(field, ":01:0");
}

}  // namespace
