#pragma once

// What an operation prints, caught instead of shown: a capture stores what
// -a and -sysinfo print, a replay compares it.

#include <functional>
#include <string>

namespace velm::capture {

struct Printed {
    int status = 0;
    std::string text;
};

// Runs `body` with standard output going into memory, and standard error
// away too when `quiet`; returns its result and what it printed on
// standard output. Both are back where they were afterwards.
Printed printed_by(const std::function<int()> &body, bool quiet = false);

}  // namespace velm::capture
