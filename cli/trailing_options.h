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
