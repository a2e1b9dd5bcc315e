/*
 * Makes a scratch directory that lives as long as its object, and runs the Python archive script
 * as a child process, splitting its listing into lines.
 */
#include "harness/capture_files.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace velm::test {

ScratchDirectory::ScratchDirectory() {
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velm-scratch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CommandResult archive_tool(const std::vector<std::string> &words) {
    std::vector<std::string> argv{"python3", VELM_ARCHIVE_TOOL};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_program(VELM_PYTHON3, argv);
}

std::vector<std::string> archive_entries(const std::string &archive) {
    CommandResult listed = archive_tool({"list", archive});
    std::vector<std::string> lines;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace velm::test
