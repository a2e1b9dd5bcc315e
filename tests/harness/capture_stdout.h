#pragma once

// Standard output of a piece of in-process code, for the library's own
// messages and debug lines.

#include <cstdio>
#include <functional>
#include <string>

namespace velm::test {

std::string capture_stdout(const std::function<void()> &body);

}  // namespace velm::test
