#pragma once

// The two kinds of library output. Both go to standard output (unless an
// operation whose output is a document sends them elsewhere); error and
// warning lines only while g_error_message_open is set, trace lines only
// while g_debug_message_open is set. Every %s and %c argument is printed
// through the control-byte escape (text/escape.h): arguments carry the
// names from outside, the format only the program's own text.

#include <cstdio>
#include <string>

#include "libvelm.h"

namespace velm {

// Returns the line, escaped as printed and without its line feed, printed or
// not: a reader that goes on after a fault reports it with these words.
std::string error_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where both kinds go from now on; null means standard output again.
void set_message_stream(FILE *stream);

// For traces that take work to build: skip the work when nobody sees it.
inline bool debug_on() { return g_debug_message_open != 0; }

}  // namespace velm
