#include "capture/unified_diff.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velm::capture {

namespace {

constexpr size_t kContext = 3;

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

// Which lines of each text an edit script changes, with a line that is
// never changed before the first and after the last.
class ChangedLines {
public:
    explicit ChangedLines(size_t count) : flags_(count + 2, 0) {}
    char &operator[](long line) { return flags_[static_cast<size_t>(line + 1)]; }
    long size() const { return static_cast<long>(flags_.size()) - 2; }

private:
    std::vector<char> flags_;
};

// Slides each run of changed lines of `lines` over equal lines, as diff
// does, so that the same change is shown the same way: runs merged where
// they can be, then as far down as they go, unless a run of the other
// text's changes lies beside them higher up.
void shift_runs(const std::vector<std::string_view> &lines, ChangedLines &changed, ChangedLines &other) {
    long i = 0;
    long j = 0;
    const long end = changed.size();
    for (;;) {
        while (i < end && !changed[i]) {
            while (other[j++]) {
            }
            ++i;
        }
        if (i == end) break;
        long start = i;
        while (changed[++i]) {
        }
        while (other[j]) ++j;
        long corresponding = end;
        long run = 0;
        do {
            run = i - start;
            while (start != 0 && lines[static_cast<size_t>(start - 1)] == lines[static_cast<size_t>(i - 1)]) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (changed[start - 1]) --start;
                while (other[--j]) {
                }
            }
            corresponding = other[j - 1] ? i : end;
            while (i != end && lines[static_cast<size_t>(start)] == lines[static_cast<size_t>(i)]) {
                changed[start++] = 0;
                changed[i++] = 1;
                while (changed[i]) ++i;
                while (other[++j]) corresponding = i;
            }
        } while (run != i - start);
        while (corresponding < i) {
            changed[--start] = 1;
            changed[--i] = 0;
            while (other[--j]) {
            }
        }
    }
}

// Marks the lines of a[a0..a1) and b[b0..b1) that a shortest edit script
// removes and adds: Myers' O(ND) algorithm in linear space, splitting at
// the middle snake of each part (the lines as numbers, equal for equal
// lines).
class ShortestEdits {
public:
    ShortestEdits(const std::vector<int> &a, const std::vector<int> &b, ChangedLines &removed, ChangedLines &added)
        : a_(a), b_(b), removed_(removed), added_(added) {}

    void compare(long a0, long a1, long b0, long b1) {
        while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
        if (a0 == a1 || b0 == b1) {
            for (long i = a0; i < a1; ++i) removed_[i] = 1;
            for (long j = b0; j < b1; ++j) added_[j] = 1;
            return;
        }
        auto [x, y] = middle_snake(a0, a1, b0, b1);
        compare(a0, x, b0, y);
        compare(x, a1, y, b1);
    }

private:
    // Where a shortest script from a[a0..a1) to b[b0..b1) crosses its
    // middle, found by searching from both ends at once.
    std::pair<long, long> middle_snake(long a0, long a1, long b0, long b1) {
        const long n = a1 - a0;
        const long m = b1 - b0;
        const long most = (n + m + 1) / 2;
        const long offset = most;
        const long delta = n - m;
        const bool front = (delta & 1) != 0;
        std::vector<long> forward(static_cast<size_t>(2 * most + 2), -1);
        std::vector<long> backward(static_cast<size_t>(2 * most + 2), -1);
        auto at = [](std::vector<long> &v, long index) -> long & { return v[static_cast<size_t>(index)]; };
        at(forward, offset + 1) = 0;
        at(backward, offset + 1) = 0;
        long k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
        for (long d = 0; d < most; ++d) {
            // Diagonals from the highest, as diff takes them, so that of
            // equally short scripts it finds the one diff finds.
            for (long k1 = d - k1_end; k1 >= -d + k1_start; k1 -= 2) {
                long k1_at = offset + k1;
                long x1 = (k1 == -d || (k1 != d && at(forward, k1_at - 1) < at(forward, k1_at + 1)))
                              ? at(forward, k1_at + 1)
                              : at(forward, k1_at - 1) + 1;
                long y1 = x1 - k1;
                while (x1 < n && y1 < m && a_[a0 + x1] == b_[b0 + y1]) ++x1, ++y1;
                at(forward, k1_at) = x1;
                if (x1 > n) {
                    k1_end += 2;
                } else if (y1 > m) {
                    k1_start += 2;
                } else if (front) {
                    long k2_at = offset + delta - k1;
                    if (k2_at >= 0 && k2_at < 2 * most + 2 && at(backward, k2_at) != -1 && x1 >= n - at(backward, k2_at)) {
                        return {a0 + x1, b0 + y1};
                    }
                }
            }
            for (long k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
                long k2_at = offset + k2;
                long x2 = (k2 == -d || (k2 != d && at(backward, k2_at - 1) < at(backward, k2_at + 1)))
                              ? at(backward, k2_at + 1)
                              : at(backward, k2_at - 1) + 1;
                long y2 = x2 - k2;
                while (x2 < n && y2 < m && a_[a1 - 1 - x2] == b_[b1 - 1 - y2]) ++x2, ++y2;
                at(backward, k2_at) = x2;
                if (x2 > n) {
                    k2_end += 2;
                } else if (y2 > m) {
                    k2_start += 2;
                } else if (!front) {
                    long k1_at = offset + delta - k2;
                    if (k1_at >= 0 && k1_at < 2 * most + 2 && at(forward, k1_at) != -1) {
                        long x1 = at(forward, k1_at);
                        long y1 = offset + x1 - k1_at;
                        if (x1 >= n - x2) return {a0 + x1, b0 + y1};
                    }
                }
            }
        }
        // Nothing in common: remove all, add all (one part empty).
        return {a1, b0};
    }

    const std::vector<int> &a_;
    const std::vector<int> &b_;
    ChangedLines &removed_;
    ChangedLines &added_;
};

// The edits from `a` to `b` along a shortest edit script, its runs slid as
// diff slides them and each change's removals before its additions.
std::vector<Edit> edits_between(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
    std::unordered_map<std::string_view, int> numbers;
    auto numbered = [&](const std::vector<std::string_view> &lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (std::string_view line : lines) out.push_back(numbers.emplace(line, static_cast<int>(numbers.size())).first->second);
        return out;
    };
    std::vector<int> a_numbers = numbered(a);
    std::vector<int> b_numbers = numbered(b);
    ChangedLines removed(a.size());
    ChangedLines added(b.size());
    ShortestEdits(a_numbers, b_numbers, removed, added)
        .compare(0, static_cast<long>(a.size()), 0, static_cast<long>(b.size()));
    shift_runs(a, removed, added);
    shift_runs(b, added, removed);

    std::vector<Edit> edits;
    size_t x = 0;
    size_t y = 0;
    while (x < a.size() || y < b.size()) {
        if (x < a.size() && removed[static_cast<long>(x)]) {
            edits.push_back({'-', x++, y});
        } else if (y < b.size() && added[static_cast<long>(y)]) {
            edits.push_back({'+', x, y++});
        } else {
            edits.push_back({' ', x++, y++});
        }
    }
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
