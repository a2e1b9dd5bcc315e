#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/escape.h"

namespace {

using velm::text::has_control_bytes;
using velm::text::hex_escape;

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
        // C1 controls: stray bytes, and the characters U+0080-U+009F.
        {"a\x9b" "1A", "a\\x9b1A"},
        {"\x80\x9f\xa0", "\\x80\\x9f\xa0"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"\xc2\x80\xc2\xa0", "\\xc2\\x80\xc2\xa0"},  // U+00A0 stays
        {"\xe2\x80\x85", "\xe2\x80\x85"},            // the continuation byte of a character stays
        {"\xe2\x80", "\xe2\\x80"},                    // an unfinished character's is stray
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
        // Bidirectional overrides and isolates; their neighbours stay.
        {"eth\xe2\x80\xae" "0", "eth\\xe2\\x80\\xae0"},
        {"\xe2\x80\xaa\xe2\x80\xa9\xe2\x80\xaf", "\\xe2\\x80\\xaa\xe2\x80\xa9\xe2\x80\xaf"},
        {"\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xa5\xe2\x81\xaa", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9\xe2\x81\xa5\xe2\x81\xaa"},
    };
    for (const EscapeCase &c : cases) {
        EXPECT_EQ(hex_escape(c.input), c.printed) << c.printed;
        EXPECT_EQ(has_control_bytes(c.input), c.input != c.printed) << c.printed;
    }
}

// Plain text is taken several bytes at a time: a byte to escape is found
// wherever it stands in a long name, right next to the edges of every
// piece, and also appended to a row that holds text already.
TEST(EscapeTest, AByteToEscapeIsFoundAtEveryPositionOfALongText) {
    const unsigned char bytes[] = {0x00, 0x01, 0x1f, 0x20, 0x7e, 0x7f, 0x80, 0x9f, 0xa0, 0xc2, 0xff};
    for (unsigned char byte : bytes) {
        const bool escaped = byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%.2x", byte);
        for (size_t at = 0; at < 20; ++at) {
            std::string text = std::string(at, 'a') + static_cast<char>(byte) + std::string(19 - at, 'z');
            std::string kept(1, static_cast<char>(byte));
            std::string printed = std::string(at, 'a') + (escaped ? std::string(escape) : kept) + std::string(19 - at, 'z');
            EXPECT_EQ(hex_escape(text), printed) << int{byte} << " at " << at;
            std::string row = "row ";
            velm::text::append_hex_escaped(row, text);
            EXPECT_EQ(row, "row " + printed) << int{byte} << " at " << at;
        }
    }
}

TEST(EscapeTest, FixedBufferKeepsWholeEscapesOnly) {
    char buffer[8];
    EXPECT_STREQ(hex_escape(buffer, sizeof buffer, "abcdefghij"), "abcdefg");
    EXPECT_STREQ(hex_escape(buffer, sizeof buffer, "abcde\x1b"), "abcde");
    EXPECT_STREQ(hex_escape(buffer, sizeof buffer, "abc\x1b"), "abc\\x1b");
    EXPECT_STREQ(hex_escape(buffer, 1, "abc"), "");
    EXPECT_STREQ(hex_escape(buffer, sizeof buffer, "abcde\xc3\xa9"), "abcde\xc3\xa9");
    EXPECT_STREQ(hex_escape(buffer, sizeof buffer, "abcdef\xc3\xa9"), "abcdef");  // a character whole or not at all
}

// A format's own set of bytes to keep: every other byte is escaped, C1 or
// UTF-8 alike, and the text is not read as characters.
TEST(EscapeTest, AFormatKeepsItsOwnBytes) {
    auto letters = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
    EXPECT_EQ(hex_escape("ab c\xc3\xa9\x1b", letters), "ab\\x20c\\xc3\\xa9\\x1b");
    EXPECT_EQ(hex_escape("", letters), "");
}

}  // namespace

namespace {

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

#define format velm::text::format_escaped

// The format's own text, line feeds included, stands; every string and
// character argument is escaped, and widths count the escapes.
TEST(FormatEscaped, EscapesArgumentsNotTheFormat) {
    EXPECT_EQ(format("Error: Open file %s failed.\n", "a\nb"), "Error: Open file a\\x0ab failed.\n");
    EXPECT_EQ(format("%-7s|", "\x1b[2J"), "\\x1b[2J|");
    EXPECT_EQ(format("%-10s|", "\x1b[2J"), "\\x1b[2J   |");
    EXPECT_EQ(format("%10s|", "a\tb"), "    a\\x09b|");
    EXPECT_EQ(format("%-*s|%*s|", 6, "\a", -4, "x"), "\\x07  |x   |");
    const char bytes[] = {'a', '\r', '\x7f'};
    EXPECT_EQ(format("%s%s%-3s|", std::string_view(bytes, 1), std::string_view(bytes + 1, 1), std::string_view(bytes + 2, 1)),
              "a\\x0d\\x7f|");
    EXPECT_EQ(format("%s|%3s|", "", ""), "|   |");
    EXPECT_EQ(format("100%% %s", "caf\xc3\xa9"), "100% caf\xc3\xa9");
}

// A piece of a text goes as a string_view, which need not end in a NUL;
// so does a table's field that fills its buffer. Every kind of text is
// escaped alike.
TEST(FormatEscaped, PiecesAndFieldsAreReadToTheirEndOnly) {
    const char unterminated[4] = {'a', '\x1b', 'b', 'c'};
    EXPECT_EQ(format("%s|", std::string_view(unterminated, 3)), "a\\x1bb|");
    EXPECT_EQ(format("%s|%s|", std::string_view("\nxyz", 2), std::string_view()), "\\x0ax||");
    EXPECT_EQ(format("%-10s|", std::string("\x1b\x1b")), "\\x1b\\x1b  |");
    EXPECT_EQ(format("%s|", unterminated), "a\\x1bbc|");
    const char *none = nullptr;
    EXPECT_EQ(format("%s|", none), "(null)|");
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
    EXPECT_EQ(format("%300d|", 1).size(), 301u);                          // longer than the first buffer
    EXPECT_EQ(format("%-300s|", "\x01").substr(0, 6), "\\x01  ");
}

TEST(FormatEscaped, PrintEscapedWritesTheWholeText) {
    char buffer[64] = {};
    FILE *out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(velm::text::print_escaped(out, "[%s] %d\n", "\x1b]0;x\a", 5));
    std::fclose(out);
    EXPECT_STREQ(buffer, "[\\x1b]0;x\\x07] 5\n");
}

#undef format

}  // namespace
