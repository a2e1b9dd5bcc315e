/*
 * Counts open events from a non-blocking inotify descriptor, so a call takes what is already
 * queued and returns instead of waiting for more.
 */
#include "harness/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace velm::test {

OpenWatch::OpenWatch(const std::string &path) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes are watched too: the kernel merges equal events that follow each other.
    watching_ = watch_ && inotify_add_watch(watch_.get(), path.c_str(), IN_OPEN | IN_CLOSE) >= 0;
}

int OpenWatch::opens() {
    if (!watching_) return -1;
    int opens = 0;
    alignas(inotify_event) char events[4096];
    // The read fails with EAGAIN once the queue is empty, which ends the loop.
    for (ssize_t n; (n = read(watch_.get(), events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if ((event->mask & IN_OPEN) != 0) ++opens;
            // An event is a fixed header followed by len bytes of name, so the step can vary.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

}  // namespace velm::test
