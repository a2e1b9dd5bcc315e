/*
 * Reads whole files in binary mode and lists directories in an order that does not depend on the
 * file system, so that results compare exactly.
 */
#include "harness/file_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velm::test {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> directory_entries(const std::string &path) {
    std::vector<std::string> names;
    // The iterator leaves out . and .., and throws when the directory cannot be opened.
    for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string expected_file(const std::string &name) { return read_file(std::string(VELM_E2E_EXPECTED_DIR) + "/" + name); }

}  // namespace velm::test
