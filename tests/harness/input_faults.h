#pragma once

// What an input file's reader reports while an audit opens the library.

#include <functional>
#include <string>
#include <vector>

#include "tables/findings.h"

namespace velm::test {

// Runs `read` with a list for the faults, as an audit's open hands it to the
// readers; returns them one a line, "LINE KIND: MESSAGE", with `path`
// written as FILE. Each finding must be an error about `path`, or the test
// fails.
std::vector<std::string> audited_faults(const std::string &path,
                                        const std::function<void(velm::audit::Findings *faults)> &read);

}  // namespace velm::test
