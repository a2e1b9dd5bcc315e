#pragma once

// The private directory a capture is unpacked into: made below $TMPDIR
// (when it names an absolute directory) or /tmp, and from then on used
// only through its descriptor, so that whoever may write to $TMPDIR cannot
// swap it for a link to somewhere else. A $TMPDIR that another account
// owns, or that others may write to without the sticky bit, is refused.
//
// While it is there, the signals that end a run from outside (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) wait, and SIGPIPE is ignored (a closed pipe on
// standard output fails the write instead): a signal that comes ends velm
// once the directory is gone. The unpack asks signal_pending() between
// entries and stops early, so none waits long.

#include <signal.h>

#include <string>

#include "sys/handles.h"

namespace velm::capture {

class TemporaryDirectory {
public:
    TemporaryDirectory() = default;
    // Removes it with everything in it, then lets the signals through.
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

    // False, with the reason in `error`, when none can be made.
    bool create(std::string &error);
    // Its path, for the library's system root; entries are made through fd().
    const std::string &path() const { return path_; }
    int fd() const { return dir_.get(); }

private:
    velm::sys::Descriptor base_;
    std::string name_;
    velm::sys::Descriptor dir_;
    std::string path_;
    bool deferring_ = false;
    sigset_t signals_before_{};
    struct sigaction pipe_before_{};
    bool pipe_ignored_ = false;
};

// Whether a signal TemporaryDirectory holds back has come.
bool signal_pending();

// Removes every entry of the directory `dir_fd` (links removed, never
// followed), keeping at most one descriptor per level below it.
void remove_contents(int dir_fd);

}  // namespace velm::capture
