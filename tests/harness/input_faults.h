#pragma once

// What an input file's reader reports while an audit opens the library.

#include <functional>
#include <string>
#include <vector>

namespace velm::test {

// Runs `read` while the audit collects input findings; returns them one a
// line, "LINE KIND: MESSAGE", with `path` written as FILE. Each finding
// must be an error about `path`, or the test fails.
std::vector<std::string> audited_faults(const std::string &path, const std::function<void()> &read);

}  // namespace velm::test
