/*
 * Hands the text to a Python script through a temporary file, taking the exit status as the
 * verdict and the output as the result. The other two functions both ask for the leaves form, one
 * to pass or fail a test and one to build a map.
 */
#include "harness/json_check.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/run_velm.h"

namespace velm::test {

JsonParse parse_json(const std::string &text, const std::string &form) {
    std::string path = (std::filesystem::temp_directory_path() / "velm-json-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    {
        // The inner scope closes the stream, and so flushes it, before the script opens the file.
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    CommandResult r = run_program(VELM_PYTHON3, {"python3", VELM_JSON_TOOL, form, path});
    std::filesystem::remove(path);
    return {r.status == 0, r.out};
}

::testing::AssertionResult IsJsonReport(const std::string &text) {
    JsonParse parsed = parse_json(text, "leaves");
    if (parsed.valid) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << parsed.out << "in:\n" << text;
}

std::map<std::string, std::string> json_leaves(const std::string &text) {
    std::map<std::string, std::string> leaves;
    JsonParse parsed = parse_json(text, "leaves");
    if (!parsed.valid) {
        ADD_FAILURE() << parsed.out << "in:\n" << text;
        return leaves;
    }
    std::istringstream lines(parsed.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The first space alone splits the line: "ports[0].bus int 1" gives the key "ports[0].bus"
        // and the value "int 1".
        size_t space = line.find(' ');
        leaves[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return leaves;
}

}  // namespace velm::test
