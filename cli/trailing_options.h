#pragma once

// Trailing options: recognised only at the end of the line, peeled off in
// passes until a pass finds none, so they may come in any order and more
// than once (for a file option the leftmost occurrence wins).

#include <cstdint>

#include <vector>

#include "libvelm.h"

// Set by -rename, which only -link takes.
extern int32_t g_rename_flag;
// -root <directory or capture file>: the machine to run over.
extern int32_t g_root_flag;
extern char g_root_name[VELM_FILE_NAME_SIZE];
// Set by -compare, which only -replay takes.
extern int32_t g_compare_flag;
// Set by -vfs, which only -link takes.
extern int32_t g_vfs_flag;
// Set by -json after -verify <reference> or -watch: their output as JSON.
extern int32_t g_json_flag;

enum class PeelResult {
    ok,
    file_name_too_long,  // a file-name value that its 255-character buffer cannot hold
};

// Lowers `count` (the number of words still counted, program name included)
// past every trailing option and applies the options to the library's
// settings. -json is peeled only when `json_taken` (the operation takes it).
PeelResult peel_trailing_options(char **argv, int &count, bool json_taken = false);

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

// The input files that the trailing options in use name for the library
// (not -root's), in the order of the option table: the option, which of
// its values the file is (0 or 1, of `values`), and the buffer holding it.
struct NamedInputFile {
    const char *option;
    int value;
    int values;
    char *path;
};
std::vector<NamedInputFile> named_input_files();
