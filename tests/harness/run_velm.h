#pragma once

// Runs the real velm command in a fresh process over a fake machine, the
// way a user runs it: arguments in, standard output and exit status out.

#include <string>
#include <vector>

namespace velm::test {

struct CommandResult {
    std::string out;
    std::string err;  // standard error; also passed on to the test's own
    int status = -1;  // the exit status, or -1 when the process did not exit normally
};

// `cwd`, when given, is the working directory of the command (where it
// writes morsk.cfg and finds relative file names).
CommandResult run_velm(const std::string &root, const std::vector<std::string> &args, const std::string &cwd = "");

// The program at `path` with these words (word 0 included).
CommandResult run_program(const std::string &path, const std::vector<std::string> &argv, const std::string &cwd = "");

}  // namespace velm::test
