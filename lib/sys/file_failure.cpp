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

}  // namespace velm::sys
