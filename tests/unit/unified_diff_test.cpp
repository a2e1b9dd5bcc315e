// The diff -compare prints: the same hunks GNU diff -u prints for the same
// texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "capture/unified_diff.h"
#include "harness/capture_files.h"
#include "harness/run_velm.h"

namespace {

using velm::capture::unified_diff;

struct DiffCase {
    const char *name;
    std::string before;
    std::string after;
};

void PrintTo(const DiffCase &c, std::ostream *os) { *os << c.name; }

std::string numbered(int from, int to, const std::string &tag = "") {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + tag + "\n";
    return text;
}

class UnifiedDiff : public ::testing::TestWithParam<DiffCase> {};

// diff -u's own output, its two label lines given.
std::string gnu_diff(const DiffCase &c) {
    velm::test::ScratchDirectory scratch;
    std::ofstream(scratch.path("before"), std::ios::binary) << c.before;
    std::ofstream(scratch.path("after"), std::ios::binary) << c.after;
    velm::test::CommandResult r = velm::test::run_program(
        "/usr/bin/diff", {"diff", "-u", "--label", "captured", "--label", "replayed", scratch.path("before"),
                          scratch.path("after")});
    return r.out;
}

TEST_P(UnifiedDiff, IsWhatDiffPrints) {
    if (!std::filesystem::exists("/usr/bin/diff")) GTEST_SKIP() << "GNU diff is not installed";
    EXPECT_EQ(unified_diff(GetParam().before, GetParam().after, "captured", "replayed"), gnu_diff(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnifiedDiff,
    ::testing::Values(DiffCase{"same", numbered(1, 9), numbered(1, 9)},
                      DiffCase{"one_line_changed", numbered(1, 9), numbered(1, 4) + "changed\n" + numbered(6, 9)},
                      DiffCase{"first_line_changed", numbered(1, 9), "changed\n" + numbered(2, 9)},
                      DiffCase{"lines_added_at_the_end", numbered(1, 5), numbered(1, 8)},
                      DiffCase{"lines_removed_at_the_start", numbered(1, 8), numbered(4, 8)},
                      DiffCase{"two_hunks", numbered(1, 30), numbered(1, 2) + "x\n" + numbered(4, 26) + "y\n" +
                                                                 numbered(28, 30)},
                      DiffCase{"changes_six_lines_apart_share_a_hunk", numbered(1, 20),
                               numbered(1, 4) + "x\n" + numbered(6, 11) + "y\n" + numbered(13, 20)},
                      DiffCase{"changes_seven_lines_apart_do_not", numbered(1, 20),
                               numbered(1, 4) + "x\n" + numbered(6, 12) + "y\n" + numbered(14, 20)},
                      DiffCase{"from_nothing", "", numbered(1, 3)},
                      DiffCase{"to_nothing", numbered(1, 3), ""},
                      DiffCase{"no_line_feed_at_the_end", numbered(1, 3), numbered(1, 2) + "line 3"},
                      DiffCase{"both_without_line_feed", "a\nb", "a\nc"},
                      DiffCase{"every_line_changed", numbered(1, 6), numbered(1, 6, " changed")},
                      DiffCase{"repeated_lines", "a\na\nb\na\na\n", "a\nb\nb\na\n"}),
    [](const ::testing::TestParamInfo<DiffCase> &p) { return p.param.name; });

}  // namespace
