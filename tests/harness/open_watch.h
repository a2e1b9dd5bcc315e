#pragma once

// Counts the times a file is opened while the watch lives (inotify), for
// tests that a pass reads its input file once.

#include <string>

#include "sys/handles.h"

namespace velm::test {

class OpenWatch {
public:
    explicit OpenWatch(const std::string &path);
    // The opens since the watch began or since the last call; -1 when the
    // file could not be watched.
    int opens();

private:
    velm::sys::Descriptor watch_;
    bool watching_ = false;
};

}  // namespace velm::test
