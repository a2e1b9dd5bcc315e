#include "cli/capture/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velm::capture {

namespace {

constexpr size_t kContext = 3;
// Beyond this many line pairs the table of common lengths is not built and
// the texts count as different throughout (captures print far fewer).
constexpr size_t kMaxTable = size_t{1} << 24;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

struct Edit {
    char kind;  // ' ', '-' or '+'
    size_t before;  // line index in the old text (for ' ' and '-')
    size_t after;   // line index in the new text (for ' ' and '+')
};

// The edits from `a` to `b` along a longest common subsequence.
std::vector<Edit> edits_between(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
    // The common lines at both ends need no table.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    size_t n = a.size() - head - tail;
    size_t m = b.size() - head - tail;

    std::vector<Edit> edits;
    for (size_t i = 0; i < head; ++i) edits.push_back({' ', i, i});
    if (n != 0 && m != 0 && (n + 1) * (m + 1) <= kMaxTable) {
        // common[i][j]: the longest common subsequence of a[head+i..] and b[head+j..].
        std::vector<uint32_t> common((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t & { return common[i * (m + 1) + j]; };
        for (size_t i = n; i-- > 0;) {
            for (size_t j = m; j-- > 0;) {
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        size_t i = 0;
        size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                edits.push_back({' ', head + i++, head + j++});
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                // Removals first, as diff shows a changed line.
                edits.push_back({'-', head + i++, head + j});
            } else {
                edits.push_back({'+', head + i, head + j++});
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) edits.push_back({'-', head + i, head});
        for (size_t j = 0; j < m; ++j) edits.push_back({'+', head + n, head + j});
    }
    for (size_t k = 0; k < tail; ++k) edits.push_back({' ', head + n + k, head + m + k});
    return edits;
}

// "start,count" as diff writes a range: a count of 1 left out, an empty
// range starting one line before.
std::string range(size_t first, size_t count) {
    if (count == 0) return std::to_string(first) + ",0";
    if (count == 1) return std::to_string(first + 1);
    return std::to_string(first + 1) + "," + std::to_string(count);
}

void add_line(std::string &out, char kind, std::string_view line) {
    out.push_back(kind);
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, std::string_view before_label,
                         std::string_view after_label) {
    if (before == after) return "";
    std::vector<std::string_view> a = lines_of(before);
    std::vector<std::string_view> b = lines_of(after);
    std::vector<Edit> edits = edits_between(a, b);

    std::string out = "--- " + std::string(before_label) + "\n+++ " + std::string(after_label) + "\n";
    size_t k = 0;
    while (k < edits.size()) {
        while (k < edits.size() && edits[k].kind == ' ') ++k;
        if (k == edits.size()) break;
        // A hunk: from kContext lines before this change to kContext lines
        // after the last change that lies within 2 * kContext of the next.
        size_t first = k >= kContext ? k - kContext : 0;
        size_t last = k;
        for (size_t scan = k; scan < edits.size(); ++scan) {
            if (edits[scan].kind != ' ') {
                last = scan;
            } else if (scan - last > 2 * kContext) {
                break;
            }
        }
        size_t end = std::min(edits.size(), last + 1 + kContext);
        size_t before_count = 0;
        size_t after_count = 0;
        for (size_t e = first; e < end; ++e) {
            before_count += edits[e].kind != '+';
            after_count += edits[e].kind != '-';
        }
        out += "@@ -" + range(edits[first].before, before_count) + " +" + range(edits[first].after, after_count) +
               " @@\n";
        for (size_t e = first; e < end; ++e) {
            std::string_view line = edits[e].kind == '+' ? b[edits[e].after] : a[edits[e].before];
            add_line(out, edits[e].kind, line);
        }
        k = end;
    }
    return out;
}

}  // namespace velm::capture
