#pragma once

// What -capture and -replay agree on: where a named file's copy goes, which
// outputs a capture stores, how they are labelled, and how the two report
// a failure.

#include <string>
#include <vector>

#include "cli/trailing_options.h"
#include "libvelm.h"

namespace velm::capture {

// The outputs a capture stores and a replay prints, in this order.
inline constexpr const char *kCapturedOperations[] = {"-a", "-sysinfo"};

// The copy of a file named on the command line, below the capture's top:
// "files/config" for -config, "files/diag-1" and "files/diag-2" for the
// two of -diag.
std::string copy_name(const NamedInputFile &file);

// "velm -a -config x" for the operation and the trailing words, escaped as
// velm-capture.txt writes words.
std::string operation_label(const char *operation, const std::vector<std::string> &trailing_words);

// The error line for `code` after the line saying why, as every failed
// command ends; the exit status.
int command_failure(velm_status code);

}  // namespace velm::capture
