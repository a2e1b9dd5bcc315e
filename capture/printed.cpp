/*
 * Catches output at the descriptor rather than the stream, so that what bypasses stdio is caught
 * too, and reads it back from a memory file.
 */
#include "capture/printed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "capture/whole_file.h"
#include "sys/handles.h"

namespace velm::capture {

namespace {

// One standard descriptor sent elsewhere until this goes.
class Redirect {
public:
    // The old descriptor is saved before dup2 replaces it. A `to` of -1 or a failed dup changes
    // nothing.
    Redirect(int standard, int to) : standard_(standard), saved_(dup(standard)) {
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

}  // namespace

Printed printed_by(const std::function<int()> &body, bool quiet) {
    // Text buffered before the body runs belongs to the old output and would otherwise land in
    // memory.
    std::fflush(stdout);
    std::fflush(stderr);
    velm::sys::Descriptor memory(memfd_create("velm-output", MFD_CLOEXEC));
    velm::sys::Descriptor null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    Printed printed;
    {
        Redirect out(STDOUT_FILENO, memory.get());
        Redirect err(STDERR_FILENO, quiet ? null.get() : -1);
        printed.status = body();
        // Flushed while still redirected, or the tail of the text would reach the restored output.
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (memory) read_whole(memory.get(), printed.text);
    return printed;
}

}  // namespace velm::capture
