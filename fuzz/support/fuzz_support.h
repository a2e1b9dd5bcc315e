#pragma once

// What every fuzz target shares: an input file whose content each run
// replaces, a quiet standard output, the checks that end a run with a
// report, and the library's tables as they must look after any input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "harness/fake_machine.h"

namespace velm::fuzz {

// Ends the run (abort, which libFuzzer reports as a crash) when `condition`
// does not hold.
#define VELM_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::velm::fuzz::check_failed(#condition, __FILE__, __LINE__))
[[noreturn]] void check_failed(const char *condition, const char *file, int line);

// The library writes its messages to standard output; the runs send them to
// /dev/null, with both message switches on so that every message's format
// is exercised. libFuzzer's own report goes to standard error. With
// VELM_FUZZ_SHOW_OUTPUT=1 in the environment the messages stay on standard
// output, for looking into one input.
void quiet_stdout();

// A file in memory (memfd) with a path that opens it like any other file:
// no disk traffic per run.
class InputFile {
public:
    explicit InputFile(const char *name);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Replaces the content.
    void write(const uint8_t *data, size_t size);
    // Replaces the content by `size` zero bytes with `data` at `offset`.
    void write_at(uint64_t size, uint64_t offset, const uint8_t *data, size_t data_size);
    // "/proc/self/fd/N": the same file for every open in this process.
    const std::string &path() const { return path_; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The fake machine of this process, made on first use and removed at exit.
velm::test::FakeMachine &machine();

// Puts every global of the library back to its start value, tables
// included, turns debug lines on and points the system root at `root`.
// Clearing the tables costs more than most runs, so fast targets call it
// once and then reset only what their reader depends on.
void reset_library(const std::string &root);

// What the current machine's tables must look like whatever the input was:
// every text field within the size its fixed output field allows.
void check_slot_table();
void check_port_table();

}  // namespace velm::fuzz
