#pragma once

// A file-size limit (ulimit -f) on the test's own process for as long as
// the object lives, with SIGXFSZ ignored so that a write past it fails with
// EFBIG: the one way to make a write fail whatever the rights of the user
// running the tests.

#include <sys/resource.h>

#include <csignal>

namespace velm::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit was set.
    explicit operator bool() const { return set_; }

private:
    rlimit saved_{};
    void (*saved_handler_)(int);
    bool set_ = false;
};

}  // namespace velm::test
