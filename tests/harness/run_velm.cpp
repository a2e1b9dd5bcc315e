/*
 * Runs a program in a child process and returns its output, error text and exit status. The
 * shorter overloads and the timed variants fill in a ProcessSetup and end in the run_program that
 * takes one. That function forks, applies the setup in the child before execv, reads the pipe in
 * the parent, and reaps the child before it reads the error file.
 */
#include "harness/run_velm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velm::test {

namespace {

// The child writes through a duplicate of this descriptor, which shares the file offset, so the
// rewind is needed to read from the start.
std::string read_all(FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

CommandResult run_program(const std::string &path, const std::vector<std::string> &args, const std::string &cwd) {
    ProcessSetup setup;
    setup.cwd = cwd;
    return run_program(path, args, setup);
}

CommandResult run_program(const std::string &path, const std::vector<std::string> &args, const ProcessSetup &setup) {
    std::vector<std::string> words = args;
    std::vector<char *> argv;
    // The pointers lead into words, which must not change from here on; execv wants writable
    // strings and a null at the end.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Standard error goes to a file, read after the exit: no second pipe to drain.
    FILE *err = std::tmpfile();
    if (err == nullptr) throw std::runtime_error("tmpfile failed");
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    // Flushes the parent's output streams, so the child does not inherit text still waiting in
    // their buffers.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        // This replaces the pipe as standard output, so result.out stays empty for such a run.
        if (!setup.stdout_append.empty()) {
            int out = open(setup.stdout_append.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
            close(out);
        }
        if (setup.file_size_limit >= 0) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            // The limit survives execv, so the program starts under it.
            limit.rlim_cur = static_cast<rlim_t>(setup.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
        execv(path.c_str(), argv.data());
        // Reached when execv fails: 127 tells that apart from the 126 of a failed setup step.
        // _exit skips the exit handlers inherited from the test process.
        _exit(127);
    }
    // If the parent kept this write end open, its read would never see the end of the output.
    close(pipe_fds[1]);
    CommandResult result;
    double seconds = setup.timeout_seconds;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(seconds));
    char buffer[4096];
    for (;;) {
        // The time left is worked out anew before a read: of 2.5 seconds, 1 second spent leaves
        // 1500 ms. After a kill the deadline no longer counts, and plain reads collect what is
        // still in the pipe.
        if (seconds > 0 && !result.timed_out) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd readable{pipe_fds[0], POLLIN, 0};
            // A deadline already passed counts as a timeout without polling, because a negative
            // time would make poll wait without limit.
            int ready = left > 0 ? poll(&readable, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                // Killed, the child closes its end: the loop then ends.
                kill(pid, SIGKILL);
                result.timed_out = true;
            }
        }
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            // An interrupted read is tried again; the end of the output or another error leaves
            // the loop.
            result.out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, the timeout's SIGKILL included, gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = read_all(err);
    std::fclose(err);
    // Sanitizer reports and the like stay visible in the test's log.
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    return result;
}

std::string velm_under_root_path() { return VELM_UNDER_ROOT; }

CommandResult run_velm(const std::string &root, const std::vector<std::string> &args, const std::string &cwd) {
    ProcessSetup setup;
    setup.cwd = cwd;
    return run_velm(root, args, setup);
}

CommandResult run_velm(const std::string &root, const std::vector<std::string> &args, const ProcessSetup &setup) {
    // The root becomes word 1, ahead of the options: root /tmp/m with "-vm" runs as "velm /tmp/m
    // -vm".
    std::vector<std::string> words{"velm", root};
    words.insert(words.end(), args.begin(), args.end());
    return run_program(VELM_UNDER_ROOT, words, setup);
}

CommandResult run_program_within(double seconds, const std::string &path, const std::vector<std::string> &args,
                                 const std::string &cwd) {
    ProcessSetup setup;
    setup.cwd = cwd;
    setup.timeout_seconds = seconds;
    return run_program(path, args, setup);
}

CommandResult run_velm_within(double seconds, const std::string &root, const std::vector<std::string> &args,
                              const std::string &cwd) {
    ProcessSetup setup;
    setup.cwd = cwd;
    setup.timeout_seconds = seconds;
    return run_velm(root, args, setup);
}

}  // namespace velm::test
