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

// The lines as formatted; error_line and debug_line below call them. An
// error line returns its words, escaped as printed and without its line
// feed, printed or not: a reader that goes on after a fault reports it with
// these words.
std::string put_error_line(const std::string &text);
void put_debug_line(const std::string &text);

template <typename... Args>
std::string error_line(text::detail::FormatChecked checked, const char *format, const Args &...args) {
    return put_error_line((text::format_escaped)(checked, format, args...));
}

template <typename... Args>
[[gnu::noinline]] void put_debug_line(text::detail::FormatChecked checked, const char *format, const Args &...args) {
    put_debug_line((text::format_escaped)(checked, format, args...));
}

// The scan traces every component of every path it splits: with traces off,
// each costs no more than the test of the flag where it is written.
template <typename... Args>
[[gnu::always_inline]] inline void debug_line(text::detail::FormatChecked checked, const char *format,
                                              const Args &...args) {
    if (debug_on()) put_debug_line(checked, format, args...);
}

// Where both kinds go from now on; null means standard output again.
void set_message_stream(FILE *stream);


}  // namespace velm

// error_line(format, args...) and debug_line(format, args...) as they are
// called: the compiler's check of the format, then the templates above.
#define error_line(...) error_line(VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
#define debug_line(...) debug_line(VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
