/*
 * Builds the names and labels that tie a capture's contents to the command line, and turns a
 * library status into a printed line and an exit status.
 */
#include "cli/capture/capture_layout.h"

#include <cstdio>

#include "cli/capture/manifest.h"
#include "cli/velm.h"

namespace velm::capture {

std::string copy_name(const NamedInputFile &file) {
    std::string name = std::string("files/") + (file.option[0] == '-' ? file.option + 1 : file.option);
    // file.value counts from 0, the name from 1; a lone value gets no number.
    if (file.values > 1) {
        name += '-';
        name += std::to_string(file.value + 1);
    }
    return name;
}

std::string operation_label(const char *operation, const std::vector<std::string> &trailing_words) {
    std::string label = std::string("velm ") + operation;
    if (!trailing_words.empty()) {
        label += ' ';
        label += word_line(trailing_words);
    }
    return label;
}

int command_failure(velm_status code) {
    velm_fprint_error_message(stdout, code);
    return static_cast<unsigned char>(code);
}

}  // namespace velm::capture
