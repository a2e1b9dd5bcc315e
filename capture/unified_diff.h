#pragma once

// The difference of two texts as a unified diff (diff -u), three lines of
// context around each change.

#include <string>
#include <string_view>

namespace velm::capture {

// Empty when the texts are the same; else the "--- " and "+++ " lines with
// these labels and the hunks. A last line without a line feed is marked
// "\ No newline at end of file", as diff marks it.
std::string unified_diff(std::string_view before, std::string_view after, std::string_view before_label,
                         std::string_view after_label);

}  // namespace velm::capture
