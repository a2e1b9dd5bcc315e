#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/fixed_text.h"

namespace {

// What snprintf makes of one conversion, for the formatter to match.
std::string printf_hex(unsigned long long value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*llx", digits, value);
    return text;
}

TEST(FixedText, HexGivesWhatPrintfGives) {
    // Zero, the field's width exactly, values wider than the field and the widest.
    const unsigned long long values[] = {0, 1, 0xa, 0xf, 0x10, 0xff, 0x100, 0x8086, 0xffff, 0x10000, 0x12345,
                                         0xffffffffULL, 0x1ffffffffULL, UINT64_MAX};
    for (int digits : {0, 1, 2, 4, 8, 17}) {
        for (unsigned long long value : values) {
            char buffer[64];
            velm::text::FixedText text(buffer);
            text.hex(value, static_cast<size_t>(digits));
            EXPECT_EQ(std::string(buffer), printf_hex(value, digits)) << "%." << digits << "x of " << value;
            EXPECT_EQ(text.size(), printf_hex(value, digits).size());
        }
    }
}

TEST(FixedText, DecimalGivesWhatPrintfGives) {
    for (long long value : {0LL, 7LL, 10LL, 254LL, -1LL, -300LL, LLONG_MAX, LLONG_MIN}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", value);
        char buffer[32];
        velm::text::FixedText(buffer).decimal(value);
        EXPECT_STREQ(buffer, expected) << value;
    }
}

TEST(FixedText, PiecesFollowEachOtherAndAreCutAsSnprintfCuts) {
    char location[16];
    velm::text::FixedText(location).hex(0x5e, 2).add(":").hex(0, 2).add(".").hex(3, 1);
    EXPECT_STREQ(location, "5e:00.3");

    for (size_t size = 1; size <= 14; ++size) {
        char expected[16];
        std::snprintf(expected, size, "0000:%.2x:%.2x.%.1x", 0x1c, 0x1f, 6);
        char buffer[16];
        std::memset(buffer, 'z', sizeof buffer);
        velm::text::FixedText text(buffer, size);
        text.add("0000:").hex(0x1c, 2).add(":").hex(0x1f, 2).add(".").hex(6, 1);
        EXPECT_STREQ(buffer, expected) << size;
        EXPECT_EQ(text.fits(), size > 12) << size;
        EXPECT_EQ(text.view(), std::string(expected));
    }
}

}  // namespace
