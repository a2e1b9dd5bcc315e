/*
 * Keeps one record of the latest file failure, shared by the whole process and overwritten by each
 * new note, and turns the result of a replacement write into a status code, noting the failure
 * first.
 */
#include "sys/file_failure.h"

namespace velm::sys {

namespace {
FileFailure noted;
}  // namespace

void note_file_failure(std::string_view path, int error) {
    noted.path = path;
    noted.error = error;
}

void forget_file_failure() { noted = {}; }

const FileFailure &file_failure() { return noted; }

velm_status replace_outcome(std::string_view path, const ReplaceResult &written) {
    if (!written) note_file_failure(path, written.error);
    switch (written.status) {
        case ReplaceStatus::kOk:
            return VELM_OK;
        case ReplaceStatus::kCannotCreate:
            return VELM_ERR_OPEN_FILE;
        case ReplaceStatus::kCannotWrite:
            break;
    }
    return VELM_ERR_CLOSE_FILE;
}

}  // namespace velm::sys
