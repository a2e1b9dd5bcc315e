/*
 * Points file descriptor 1 at a temporary file while the body runs, then restores it and returns
 * what was written.
 */
#include "harness/capture_stdout.h"

#include <unistd.h>

#include <stdexcept>

namespace velm::test {

std::string capture_stdout(const std::function<void()> &body) {
    // Text buffered earlier would otherwise end up in the captured output.
    std::fflush(stdout);
    FILE *sink = std::tmpfile();
    if (sink == nullptr) throw std::runtime_error("tmpfile failed");
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(sink), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    std::rewind(sink);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, n);
    std::fclose(sink);
    return text;
}

}  // namespace velm::test
