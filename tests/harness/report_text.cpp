/*
 * Fits expected report text to this build's module vendor, and compares reports whose middle rows
 * may come in any order. The comparison checks the fixed beginning and end first, then cuts them
 * off and compares the sorted lines between them.
 */
#include "harness/report_text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "modules/module_vendor.h"

namespace velm::test {

std::string with_module_vendor(std::string text) {
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%.4x", static_cast<unsigned>(MODULE_VENDOR_ID));
    // Moving past the 4 characters just written ends the loop even when the configured vendor is
    // 1d5a itself.
    for (size_t at = text.find("1d5a"); at != std::string::npos; at = text.find("1d5a", at + 4)) {
        text.replace(at, 4, vendor);
    }
    return text;
}

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline and it is put back here, so an expected row must end in one to
    // match.
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

}  // namespace

::testing::AssertionResult ReportWithRowsInAnyOrder(const std::string &out, const std::string &before,
                                                    const std::vector<std::string> &rows, const std::string &after) {
    // The length test keeps before and after from overlapping in a short output, and the
    // subtractions below from wrapping.
    if (out.size() < before.size() + after.size() || out.compare(0, before.size(), before) != 0 ||
        out.compare(out.size() - after.size(), after.size(), after) != 0) {
        return ::testing::AssertionFailure() << "output:\n" << out << "\nexpected to begin with:\n" << before
                                             << "\nand end with:\n" << after;
    }
    std::vector<std::string> got = lines_of(out.substr(before.size(), out.size() - before.size() - after.size()));
    std::vector<std::string> want = rows;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // Sorting keeps duplicates, so a repeated row must occur equally often on both sides.
    if (got != want) {
        std::string text;
        for (const std::string &row : rows) text += row;
        return ::testing::AssertionFailure() << "output:\n" << out << "\nexpected these rows in between:\n" << text;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace velm::test
