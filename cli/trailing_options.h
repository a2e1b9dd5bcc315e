#pragma once

// Trailing options: recognised only at the end of the line, peeled off in
// passes until a pass finds none, so they may come in any order and more
// than once (for a file option the leftmost occurrence wins).

#include <cstdint>

#include <span>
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

// One trailing option: its word, its values and what it sets.
struct TrailingOption {
    const char *word;
    int words;                  // the option word and its values
    int32_t *flag;              // set to 1; none for -ML, which sets the message level
    char *file_names[2];        // buffers for the values, in word order
    bool library_input = true;  // its files are the library's input, not where the machine is
    // What its values are, for the completions: "file", "file file" or "level";
    // empty when it takes none.
    const char *values = "";
    // Taken only by an operation whose row names it (-rename by -link); any
    // other operation refuses it.
    bool operation_only = false;
    // Peeled only after an operation that takes it: elsewhere the word is an
    // operation of its own (-json) or a surplus word, as it always was.
    bool peeled_only_for_owner = false;
    // Set to its value, a decimal number (-1 for anything else), where
    // `flag` is none (-naming_scheme).
    int32_t *number = nullptr;
};

// Every trailing option, in the order in which one pass of the peeling tests them.
std::span<const TrailingOption> trailing_options();

enum class PeelResult {
    ok,
    file_name_too_long,  // a file-name value that its 255-character buffer cannot hold
};

// Lowers `count` (the number of words still counted, program name included)
// past every trailing option and applies the options to the library's
// settings. An option peeled only for its owner is peeled when
// `own_options` (the operation's) names it.
PeelResult peel_trailing_options(char **argv, int &count, std::span<const char *const> own_options = {});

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
