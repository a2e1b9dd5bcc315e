// The diff -compare prints: the same hunks GNU diff -u prints for the same
// texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>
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
    // Each stream is a temporary that is closed at the end of its statement, so both files are
    // complete before diff reads them. Binary mode keeps the bytes as they are, including a
    // missing last line feed.
    std::ofstream(scratch.path("before"), std::ios::binary) << c.before;
    std::ofstream(scratch.path("after"), std::ios::binary) << c.after;
    // Without the labels, diff would print file names and times, which change from run to run. Its
    // exit status is not looked at, because diff returns 1 when the texts merely differ.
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

// Texts of few distinct lines, where many scripts are equally short: the
// diff, applied as patch applies it, makes the second text of the first,
// and changes no more lines than the shortest script does.
std::string random_text(std::mt19937 &random, int lines) {
    // Each line is one of "a", "b" or "c", so repeats are frequent. The generator is taken by
    // reference, so every call moves it on and the next text differs.
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(1, static_cast<char>('a' + random() % 3)) + "\n";
    return text;
}

// The line feeds are dropped, and one at the very end adds no empty line. A last line with a line
// feed and one without look the same here, which does no harm because random_text ends every line
// with one.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines removed and added by the shortest script, from the longest
// common subsequence.
size_t shortest_script(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    // common[i][j] is the length of the longest common subsequence of a from i on and b from j on.
    // The extra row and column stay 0 and stand for an exhausted text.
    std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    // Filled from the end, since each cell reads its neighbours at i + 1 and j + 1. Testing before
    // the decrement lets the unsigned index reach 0 and stop without wrapping.
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    // Lines outside the common subsequence are removed from a or added from b. For "a a b a a" and
    // "a b b a" the subsequence is "a b a", so 5 + 4 - 2 * 3 = 3 lines change.
    return a.size() + b.size() - 2 * common[0][0];
}

TEST(UnifiedDiffOfRandomTexts, AppliesAndIsShortest) {
    // A fixed seed gives the same texts in every run, so the round number in a failure message is
    // enough to find them again.
    std::mt19937 random(1);
    for (int round = 0; round < 300; ++round) {
        std::string before = random_text(random, static_cast<int>(random() % 60));
        std::string after = random_text(random, static_cast<int>(random() % 60));
        std::vector<std::string> a = lines_of(before);
        std::vector<std::string> diff = lines_of(unified_diff(before, after, "captured", "replayed"));
        std::vector<std::string> patched;
        size_t next = 0;  // the next line of `a` not yet taken
        size_t changed = 0;
        // The first two lines are the labels. Equal texts give an empty diff, and the loop does
        // not run.
        for (size_t k = 2; k < diff.size(); ++k) {
            const std::string &line = diff[k];
            if (line.starts_with("@@ -")) {
                size_t first = std::stoul(line.substr(4));
                // A comma before the space that ends the old range means a count follows; without
                // one the count is 1. For "@@ -5,7 +5,7 @@" the lines before the hunk are 1 to 4,
                // so until is 4. For "@@ -0,0 +1,3 @@" it is 0, where first - 1 would wrap to a
                // huge number.
                size_t until = line.find(',') < line.find(' ', 4) && std::stoul(line.substr(line.find(',') + 1)) == 0
                                   ? first
                                   : first - 1;
                while (next < until) patched.push_back(a[next++]);
                continue;
            }
            // Even an empty text line has a marker in front of it, so an empty line here means a
            // malformed diff.
            ASSERT_FALSE(line.empty()) << "round " << round;
            if (line[0] == '+') {
                patched.push_back(line.substr(1));
                ++changed;
            } else {
                ASSERT_LT(next, a.size()) << "round " << round;
                // Context lines and removed lines must both match the old text at this place, as
                // patch requires.
                ASSERT_EQ(line.substr(1), a[next]) << "round " << round;
                if (line[0] == ' ') patched.push_back(a[next]);
                // A context line moves next on but does not count as a change.
                changed += line[0] == '-';
                ++next;
            }
        }
        while (next < a.size()) patched.push_back(a[next++]);
        ASSERT_EQ(patched, lines_of(after)) << "round " << round;
        // Applying correctly is not enough: a diff that removes every line and adds the new text
        // would pass the check above but fail this one.
        ASSERT_EQ(changed, shortest_script(a, lines_of(after))) << "round " << round;
    }
}

}  // namespace
