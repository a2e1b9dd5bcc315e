#pragma once

// In-place trimming and upper-casing of NUL-terminated buffers. A null
// pointer or an empty string is left alone. The two trims trace what they
// do in debug mode, which shows every trimmed line of every input file.

#include <string>
#include <string_view>

void str_eliminate_header_space(char *s);  // leading spaces and tabs
void str_eliminate_end_space(char *s);     // trailing spaces, tabs, CR and LF
void str_upper_case(char *s);              // ASCII a-z only
// The same over a text field of the tables.
void str_eliminate_header_space(std::string &s);
void str_eliminate_end_space(std::string &s);

// What the two trims would leave of `text`, without changing it or tracing.
std::string_view trimmed_view(std::string_view text);
