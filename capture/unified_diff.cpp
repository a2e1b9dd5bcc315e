#include "capture/unified_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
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

// The edits from `a` to `b` along a shortest edit script (Myers' O(ND)
// algorithm, in linear space as dtl runs it on long texts), its runs slid
// as diff slides them and each change's removals before its additions.
std::vector<Edit> edits_between(const std::vector<std::string_view> &a, const std::vector<std::string_view> &b) {
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.onHuge();
    diff.compose();
    ChangedLines removed(a.size());
    ChangedLines added(b.size());
    long i = 0;
    long j = 0;
    for (const auto &[line, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_DELETE) {
            removed[i++] = 1;
        } else if (info.type == dtl::SES_ADD) {
            added[j++] = 1;
        } else {
            ++i;
            ++j;
        }
    }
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
