#pragma once

// Whole files as text, for comparing what the command wrote or should print.

#include <string>
#include <vector>

namespace velm::test {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::string &path);

// The names in a directory, sorted: what a command left behind there.
std::vector<std::string> directory_entries(const std::string &path);

// A file of tests/e2e/expected/.
std::string expected_file(const std::string &name);

}  // namespace velm::test
