#pragma once

// The two kinds of library output. Both go to standard output (unless an
// operation whose output is a document sends them elsewhere); error and
// warning lines only while g_error_message_open is set, trace lines only
// while g_debug_message_open is set. Every text argument is printed
// through the escape (text/escape.h, which says how formats are checked):
// arguments carry the names from outside, the format only the program's
// own text.

#include <cstdio>
#include <string>

#include "libvelm.h"
#include "text/escape.h"

namespace velm {

// For traces that take work to build: skip the work when nobody sees it.
inline bool debug_on() { return g_debug_message_open != 0; }

// The lines as formatted; error_line and debug_line below call them.
void put_error_line(const std::string &text);
void put_debug_line(const std::string &text);

template <typename... Args>
void error_line(text::detail::FormatChecked checked, const char *format, const Args &...args) {
    put_error_line((text::format_escaped)(checked, format, args...));
}

template <typename... Args>
void debug_line(text::detail::FormatChecked checked, const char *format, const Args &...args) {
    if (debug_on()) put_debug_line((text::format_escaped)(checked, format, args...));
}

// Where both kinds go from now on; null means standard output again.
void set_message_stream(FILE *stream);

// The text of the last error or warning line, printed or not, without its
// line feed ("" when none came since the last forget_error_line): what an
// operation that goes on after a failure reports about it.
const char *last_error_line();
void forget_error_line();

}  // namespace velm

// error_line(format, args...) and debug_line(format, args...) as they are
// called: the compiler's check of the format, then the templates above.
#define error_line(...) error_line(VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
#define debug_line(...) debug_line(VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
