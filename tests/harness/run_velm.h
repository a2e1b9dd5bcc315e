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
    bool timed_out = false;  // killed after the time it was given
};

// What a test sets up in the command's process besides its arguments.
struct ProcessSetup {
    // The working directory, when not empty (where the command writes
    // morsk.cfg and finds relative file names).
    std::string cwd;
    // The file-size limit in bytes (ulimit -f, RLIMIT_FSIZE), when not negative.
    long long file_size_limit = -1;
    // When not empty, standard output is this file, opened for append (and
    // created when missing), instead of being captured.
    std::string stdout_append;
    // When above 0, the command is killed once it has run this long.
    double timeout_seconds = 0;
};

// `cwd`, when given, is the working directory of the command.
CommandResult run_velm(const std::string &root, const std::vector<std::string> &args, const std::string &cwd = "");
CommandResult run_velm(const std::string &root, const std::vector<std::string> &args, const ProcessSetup &setup);

// The command that run_velm runs: velm_under_root ROOT [velm arguments...].
std::string velm_under_root_path();

// The program at `path` with these words (word 0 included).
CommandResult run_program(const std::string &path, const std::vector<std::string> &argv, const std::string &cwd = "");
CommandResult run_program(const std::string &path, const std::vector<std::string> &argv, const ProcessSetup &setup);

// The same, killed once it has run for `seconds`: for a command that must
// not wait on its input, so that a test fails rather than hangs.
CommandResult run_velm_within(double seconds, const std::string &root, const std::vector<std::string> &args,
                              const std::string &cwd = "");
CommandResult run_program_within(double seconds, const std::string &path, const std::vector<std::string> &argv,
                                 const std::string &cwd = "");

}  // namespace velm::test
