#pragma once

// Trailing options: recognised only at the end of the line, peeled off in
// passes until a pass finds none, so they may come in any order and more
// than once (for a file option the leftmost occurrence wins).

#include <cstdint>

// Set by -rename, which only -link takes.
extern int32_t g_rename_flag;

enum class PeelResult {
    ok,
    file_name_too_long,  // a file-name value that its 255-character buffer cannot hold
};

// Lowers `count` (the number of words still counted, program name included)
// past every trailing option and applies the options to the library's
// settings.
PeelResult peel_trailing_options(char **argv, int &count);

// An input file named by a trailing option in use that is a pipe or a
// socket (`-config <(cat f)`): velm reads its input files only from regular
// files, and says so before the library would refuse it as a file it cannot
// open.
struct PipedInputFile {
    const char *option = nullptr;  // null when no such file is named
    const char *path = nullptr;
    const char *kind = nullptr;    // "a pipe" or "a socket"
};
PipedInputFile find_piped_input_file();
