/*
 * Collects the findings a reader adds while its standard output is captured and dropped, then
 * turns them into lines that do not depend on where the input file lies.
 */
#include "harness/input_faults.h"

#include <gtest/gtest.h>

#include "harness/capture_stdout.h"
#include "tables/findings.h"

namespace velm::test {

std::vector<std::string> audited_faults(const std::string &path,
                                        const std::function<void(velm::audit::Findings *faults)> &read) {
    velm::audit::Findings findings;
    capture_stdout([&] { read(&findings); });
    std::vector<std::string> lines;
    for (const velm::audit::Finding &finding : findings.list()) {
        EXPECT_EQ(finding.severity, velm::audit::Severity::error) << finding.message;
        EXPECT_EQ(finding.file, path) << finding.message;
        std::string message = finding.message;
        // The search resumes 4 characters on, past the FILE just written, so a path that itself
        // occurs in FILE is not replaced again.
        for (size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + 4)) {
            message.replace(at, path.size(), "FILE");
        }
        lines.push_back(std::to_string(finding.line) + " " + finding.kind + ": " + message);
    }
    return lines;
}

}  // namespace velm::test
