#pragma once

// What the velm command calls of the capture room, and what it gives it.
//
// velm -capture <file> [trailing options]: runs -a, -sysinfo and the naming
// operations' reads with the trailing options, and writes into <file> (a
// .tar.gz, through the one safe-replace helper) what they read of the
// machine, the files the options name (under files/) and velm-capture.txt.
//
// velm -replay <file> [-compare]: runs -a and -sysinfo of the captured
// command line over the capture and its copies of the files, prints what
// they print and, with -compare, how that differs from what the capture
// holds (exit status 1 when it does).
//
// run_over_capture: what -verify does with a reference unit's capture, `run`
// (the -json document written into memory) over it as -replay runs its
// operations.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "capture/capture_error.h"

namespace velm::capture {

// An input file named by an option in use: "-diag", which of its values
// (0 or 1, of `values`), and the name given.
struct NamedInput {
    std::string option;
    int value = 0;
    int values = 1;
    std::string path;
};

// The command's side: its error lines, and how it takes options.
struct CommandSide {
    // Why the last velm_open and operation could not use a file or found no
    // SMBIOS data, as the command prints it after each operation.
    std::function<void(FILE *out)> print_failure_reasons;
    // The input files the options in use name.
    std::function<std::vector<NamedInput>()> named_inputs;
    // Takes the options of a captured command line ("velm", "-capture",
    // the file, the trailing options) as the command takes its own, minus
    // -root; false when it is no command line of -capture.
    std::function<bool(std::vector<std::string> words)> take_captured_options;
    // The error line for a status, as every failed command ends.
    std::function<void(FILE *out, int status)> print_error;
    // The command's version as -V prints it.
    std::string command_version;
};

// Each returns the exit status.
int capture_command(const std::string &file, const std::vector<std::string> &words, const CommandSide &side);
int replay_command(const std::string &file, bool comparing, const CommandSide &side);

// Runs `run` with the capture `file` as the machine, its command line's
// options taken and the files they name read from its copies; the error
// when the capture is refused, and `run` is not called. The system root
// and its listing order are back as they were when it returns, the input
// files read from where they are named again; the options it took are the
// command's to put back.
CaptureError run_over_capture(const std::string &file, const CommandSide &side, const std::function<void()> &run);

}  // namespace velm::capture
