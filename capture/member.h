#pragma once

// One entry of a capture: a directory, a file or a symbolic link, at its
// path below the capture's top.

#include <string>
#include <string_view>
#include <vector>

namespace velm::capture {

struct Member {
    enum class Kind { directory, file, link };
    Kind kind = Kind::file;
    std::string path;    // "sys/class/net/eth0": relative, no "." or ".." components
    std::string data;    // a file's bytes, a link's target
    std::string origin;  // where it came from, for the capture's file list
};

// The names between the slashes of a path, empty ones left out: "./a//b/"
// gives ".", "a" and "b". What "." and ".." mean is the caller's to say.
std::vector<std::string> path_components(std::string_view path);

}  // namespace velm::capture
