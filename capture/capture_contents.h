#pragma once

// What a capture holds besides the machine's files, as -capture writes it
// and -replay reads it: the outputs it stores, and where the copy of each
// file named on the command line goes.

#include <string>

#include "capture/commands.h"

namespace velm::capture {

// The outputs a capture stores and a replay prints, in this order.
inline constexpr const char *kCapturedOperations[] = {"-a", "-sysinfo"};

// The copy of a file named on the command line, below the capture's top:
// "files/config" for -config, "files/diag-1" and "files/diag-2" for the
// two of -diag.
std::string copy_name(const NamedInput &file);

}  // namespace velm::capture
