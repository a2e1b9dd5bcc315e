#pragma once

// What an operation prints, caught instead of shown: a capture stores what
// -a and -sysinfo print, a replay compares it. They run on the library's
// own report functions, which write into memory, and the library's error
// and trace lines go there too, as the command's error line does: the
// captured text is what the operation prints on standard output, and the
// process's standard output is not touched, so a capture made while it is
// closed or a broken pipe holds the same.

#include <string>

#include "capture/commands.h"

namespace velm::capture {

struct Printed {
    int status = 0;
    std::string text;
};

// Runs `operation` (-a or -sysinfo) over the settings as they stand, as the
// command runs it: velm_open, its report, velm_close, the command's error
// line after the step that fails and the failure reasons on standard
// error. Its exit status and what it printed.
Printed printed_operation(const std::string &operation, const CommandSide &side);

// What the naming operations (-udev, -link, -ipbatch) read beyond -a and
// -sysinfo: -ipbatch run as the command runs it, what it prints dropped.
void read_as_ip_batch();
// What -check's audit reads (the machine's PCI functions and their labels):
// -check run as the command runs it, what it prints dropped.
void read_as_check();

}  // namespace velm::capture
