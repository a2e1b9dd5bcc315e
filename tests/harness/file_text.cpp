#include "harness/file_text.h"

#include <fstream>
#include <sstream>

namespace velm::test {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string expected_file(const std::string &name) { return read_file(std::string(VELM_E2E_EXPECTED_DIR) + "/" + name); }

}  // namespace velm::test
