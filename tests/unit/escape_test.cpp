#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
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

namespace {

std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = velm::text::format_escaped(format, args);
    va_end(args);
    return out;
}

// The same arguments through the C library, for the conversions that must
// print exactly as printf does.
std::string printf_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The format's own text, line feeds included, stands; every string and
// character argument is escaped, and widths count the escapes.
TEST(FormatEscaped, EscapesArgumentsNotTheFormat) {
    EXPECT_EQ(format("Error: Open file %s failed.\n", "a\nb"), "Error: Open file a\\x0ab failed.\n");
    EXPECT_EQ(format("%-7s|", "\x1b[2J"), "\\x1b[2J|");
    EXPECT_EQ(format("%-10s|", "\x1b[2J"), "\\x1b[2J   |");
    EXPECT_EQ(format("%10s|", "a\tb"), "    a\\x09b|");
    EXPECT_EQ(format("%-*s|%*s|", 6, "\a", -4, "x"), "\\x07  |x   |");
    EXPECT_EQ(format("%c%c%-3c|", 'a', '\r', '\x7f'), "a\\x0d\\x7f|");
    EXPECT_EQ(format("%s|%3s|", "", ""), "|   |");
    EXPECT_EQ(format("100%% %s", "caf\xc3\xa9"), "100% caf\xc3\xa9");
}

// A precision limits the bytes read, as printf's does: the argument need
// not end in a NUL.
TEST(FormatEscaped, PrecisionLimitsTheBytesRead) {
    const char unterminated[4] = {'a', '\x1b', 'b', 'c'};
    EXPECT_EQ(format("%.*s|", 3, unterminated), "a\\x1bb|");
    EXPECT_EQ(format("%.2s|%.0s|", "\nxyz", "abc"), "\\x0ax||");
    EXPECT_EQ(format("%-6.2s|", "\x1b\x1b\x1b"), "\\x1b\\x1b|");
    EXPECT_EQ(format("%.*s|", -1, "whole"), "whole|");
}

TEST(FormatEscaped, NumbersPrintAsPrintfPrintsThem) {
    EXPECT_EQ(format("%d %5d %-5d| %05d %+d %i", -42, 7, 7, 42, 3, 0), printf_text("%d %5d %-5d| %05d %+d %i", -42, 7, 7, 42, 3, 0));
    EXPECT_EQ(format("%.2x:%.2x.%.1x %.4X %#o %u", 0x5e, 0, 3, 0xabcu, 8u, 4000000000u),
              printf_text("%.2x:%.2x.%.1x %.4X %#o %u", 0x5e, 0, 3, 0xabcu, 8u, 4000000000u));
    EXPECT_EQ(format("%" PRIu64 " %" PRIx64 " %zu %ld %lld %hhu", uint64_t{1} << 40, uint64_t{0xdeadbeef}, size_t{9},
                     -5L, -6LL, 300),
              printf_text("%" PRIu64 " %" PRIx64 " %zu %ld %lld %hhu", uint64_t{1} << 40, uint64_t{0xdeadbeef},
                          size_t{9}, -5L, -6LL, 300));
    EXPECT_EQ(format("%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 5), printf_text("%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 5));
    EXPECT_EQ(format("%.3f %g %p", 1.5, 0.25, static_cast<void *>(nullptr)),
              printf_text("%.3f %g %p", 1.5, 0.25, static_cast<void *>(nullptr)));
    EXPECT_EQ(format("%s %d %s", "a\x1b", 12, "\x07"), "a\\x1b 12 \\x07");  // arguments stay in step
    EXPECT_EQ(format("%300d|", 1).size(), 301u);                          // longer than the number buffer
}

TEST(FormatEscaped, PrintEscapedWritesTheWholeText) {
    char buffer[64] = {};
    FILE *out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(velm::text::print_escaped(out, "[%s] %d\n", "\x1b]0;x\a", 5));
    std::fclose(out);
    EXPECT_STREQ(buffer, "[\\x1b]0;x\\x07] 5\n");
}

}  // namespace
