/*
 * Names a copy by its option alone, not its path, so equal file names under different options stay
 * apart.
 */
#include "capture/capture_contents.h"

namespace velm::capture {

std::string copy_name(const NamedInput &file) {
    std::string name = "files/" + (file.option.starts_with('-') ? file.option.substr(1) : file.option);
    if (file.values > 1) {
        name += '-';
        name += std::to_string(file.value + 1);
    }
    return name;
}

}  // namespace velm::capture
