#pragma once

// For the capture tests: scratch directories, and tar archives made and
// read by Python's tarfile module (tests/harness/archive_tool.py), not by
// the libarchive under test.

#include <string>
#include <vector>

#include "harness/run_velm.h"

namespace velm::test {

// A fresh empty directory, removed with its contents when this goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    const std::string &path() const { return path_; }
    std::string path(const std::string &relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// archive_tool.py with these words (see its help): unpack, pack, hostile, list.
CommandResult archive_tool(const std::vector<std::string> &words);

// The entries of an archive, one "TYPE PATH [TARGET]" line each.
std::vector<std::string> archive_entries(const std::string &archive);

}  // namespace velm::test
