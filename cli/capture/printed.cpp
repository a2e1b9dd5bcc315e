/*
 * Runs a function with its standard output sent to a file in memory, and returns what it printed
 * with its status. Standard error goes to /dev/null if asked; both descriptors are put back before
 * the text is read.
 */
#include "cli/capture/printed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sys/handles.h"

namespace velm::capture {

namespace {

// One standard descriptor sent elsewhere until this goes.
class Redirect {
public:
    Redirect(int standard, int to) : standard_(standard), saved_(dup(standard)) {
        // A negative `to` leaves the descriptor alone, and so does a failed dup, since there would
        // be no way back.
        if (saved_ && to >= 0) active_ = dup2(to, standard) >= 0;
    }
    ~Redirect() {
        if (active_) dup2(saved_.get(), standard_);
    }
    Redirect(const Redirect &) = delete;
    Redirect &operator=(const Redirect &) = delete;

private:
    int standard_;
    velm::sys::Descriptor saved_;
    bool active_ = false;
};

std::string read_from_start(int fd) {
    std::string text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // pread is given its own offset because the writes left the shared file position at the
        // end.
        ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

}  // namespace

Printed printed_by(const std::function<int()> &body, bool quiet) {
    std::fflush(stdout);
    std::fflush(stderr);
    velm::sys::Descriptor memory(memfd_create("velm-output", MFD_CLOEXEC));
    velm::sys::Descriptor null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    Printed printed;
    {
        Redirect out(STDOUT_FILENO, memory.get());
        Redirect err(STDERR_FILENO, quiet ? null.get() : -1);
        printed.status = body();
        // Must happen before the redirects end, or buffered text would reach the real output.
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (memory) printed.text = read_from_start(memory.get());
    return printed;
}

}  // namespace velm::capture
