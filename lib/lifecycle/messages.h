#pragma once

// The two kinds of library output. Both go to standard output; error and
// warning lines only while g_error_message_open is set, trace lines only
// while g_debug_message_open is set.

#include "libvelm.h"

namespace velm {

void error_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// For traces that take work to build: skip the work when nobody sees it.
inline bool debug_on() { return g_debug_message_open != 0; }

}  // namespace velm
