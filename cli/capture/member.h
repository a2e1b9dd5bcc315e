#pragma once

// One entry of a capture: a directory, a file or a symbolic link, at its
// path below the capture's top.

#include <string>

namespace velm::capture {

struct Member {
    enum class Kind { directory, file, link };
    Kind kind = Kind::file;
    std::string path;    // "sys/class/net/eth0": relative, no "." or ".." components
    std::string data;    // a file's bytes, a link's target
    std::string origin;  // where it came from, for the capture's file list
};

}  // namespace velm::capture
