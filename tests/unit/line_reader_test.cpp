/*
 * Runs LineReader over short texts held in a temporary file and checks the lines it hands out and
 * its line number at the end. read_all does the reading for most tests and keeps both results in a
 * Read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "text/line_reader.h"

namespace {

struct Read {
    std::vector<std::string> lines;
    std::int64_t final_line_number;
};

// Reads until next() fails, then takes the line number, so the failed last read is included. Lines
// are copied into strings and outlive the reader and its stream.
Read read_all(const std::string &content) {
    FILE *stream = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), stream);
    std::rewind(stream);
    velm::text::LineReader reader(stream);
    Read r;
    while (reader.next()) r.lines.emplace_back(reader.line());
    r.final_line_number = reader.line_number();
    std::fclose(stream);
    return r;
}

TEST(LineReader, LastLineWithoutLineFeedIsStillALine) {
    Read r = read_all("one\ntwo");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one\n", "two"}));
    // Two lines and the read that finds the end make 3.
    EXPECT_EQ(r.final_line_number, 3);
}

TEST(LineReader, CountsTheReadThatFindsTheEnd) {
    EXPECT_EQ(read_all("a\nb\n").final_line_number, 3);
    Read empty = read_all("");
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.final_line_number, 1);
}

// 2^31 lines must not overflow the count (a file that long is not made here).
TEST(LineReader, CountsFarPastThirtyTwoBits) {
    using Count = decltype(velm::text::LineReader(nullptr).line_number());
    // The reader inside decltype is never built, so its null stream is not touched; only the
    // return type matters.
    EXPECT_GE(std::numeric_limits<Count>::max(), std::numeric_limits<std::int64_t>::max());
}

TEST(LineReader, LongLinesComeInPiecesOf1023) {
    std::string long_line(2500, 'x');
    // 2500 is 1023 + 1023 + 454, and the line feed stays with the last piece.
    Read r = read_all(long_line + "\nend\n");
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], std::string(1023, 'x'));
    EXPECT_EQ(r.lines[1], std::string(1023, 'x'));
    EXPECT_EQ(r.lines[2], std::string(454, 'x') + "\n");
    EXPECT_EQ(r.lines[3], "end\n");
}

TEST(LineReader, CarriageReturnsStayForTheTrimmers) {
    EXPECT_EQ(read_all("a\r\n\r\n").lines, (std::vector<std::string>{"a\r\n", "\r\n"}));
}

}  // namespace
