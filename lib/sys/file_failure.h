#pragma once

// Why a file the user named (an input file, or a file or directory to
// write) could not be opened, created or written: its path and the errno,
// noted where the library gives up on it. The command says it on standard
// error; the library itself prints nothing of it.

#include <string>
#include <string_view>

#include "libvelm.h"
#include "sys/file_replace.h"

namespace velm::sys {

struct FileFailure {
    std::string path;  // as the user named it, or as the library built it from the user's directory
    int error = 0;     // the errno; 0: nothing noted
};

// Replaces what was noted before: the last failure is the one that ended the run.
void note_file_failure(std::string_view path, int error);
void forget_file_failure();
const FileFailure &file_failure();

// The outcome of writing the user's file `path` (replace_file) as the
// operation's code: a failure noted, then VELM_ERR_OPEN_FILE for a file that
// could not be created, VELM_ERR_CLOSE_FILE for one not written completely.
velm_status replace_outcome(std::string_view path, const ReplaceResult &written);

}  // namespace velm::sys
