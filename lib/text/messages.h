#pragma once

// The two kinds of library output. Both go to standard output (unless an
// operation whose output is a document sends them elsewhere); error and
// warning lines only while g_error_message_open is set, trace lines only
// while g_debug_message_open is set. Every %s and %c argument is printed
// through the control-byte escape (text/escape.h): arguments carry the
// names from outside, the format only the program's own text.

#include <cstdio>

#include "libvelm.h"

namespace velm {

void error_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where both kinds go from now on; null means standard output again.
void set_message_stream(FILE *stream);

// The text of the last error or warning line, printed or not, without its
// line feed ("" when none came since the last forget_error_line): what an
// operation that goes on after a failure reports about it.
const char *last_error_line();
void forget_error_line();

// For traces that take work to build: skip the work when nobody sees it.
inline bool debug_on() { return g_debug_message_open != 0; }

}  // namespace velm
