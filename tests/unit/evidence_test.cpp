// How the audit names a PCI function: "ssss:bb:dd.f" in lower-case hex, as
// sysfs names it and as printf's "%.4x:%.2x:%.2x.%.1x" writes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audit/evidence.h"

namespace {

using velm::audit::function_name;

TEST(FunctionName, IsSysfsName) {
    struct Case {
        uint16_t segment;
        uint8_t bus, dev, fun;
        const char *name;
    };
    const Case cases[] = {
        {0x0000, 0x00, 0x00, 0, "0000:00:00.0"},
        {0x0000, 0x00, 0x1c, 4, "0000:00:1c.4"},
        {0x10de, 0xaf, 0x0b, 7, "10de:af:0b.7"},
        {0xffff, 0xff, 0xff, 0xff, "ffff:ff:ff.ff"},
        // A function past 7 (an override file's) takes the digits it needs.
        {0x0001, 0x02, 0x03, 0x0f, "0001:02:03.f"},
        {0x0001, 0x02, 0x03, 0x10, "0001:02:03.10"},
    };
    for (const Case &c : cases) EXPECT_EQ(function_name(c.segment, c.bus, c.dev, c.fun), c.name) << c.name;
}

TEST(FunctionName, IsWhatPrintfWrites) {
    for (uint16_t segment : {0x0000, 0x0001, 0x00ff, 0x0100, 0xa5c3, 0xffff}) {
        for (unsigned byte = 0; byte <= 0xff; ++byte) {
            auto b = static_cast<uint8_t>(byte);
            auto other = static_cast<uint8_t>(0xff - byte);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.4x:%.2x:%.2x.%.1x", segment, b, other, b);
            ASSERT_EQ(function_name(segment, b, other, b), expected);
        }
    }
}

}  // namespace
