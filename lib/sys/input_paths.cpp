/*
 * Redirects input names to replacement files through one process-wide map.
 */
#include "sys/input_paths.h"

#include <map>

namespace velm::sys {

namespace {

std::map<std::string, std::string, std::less<>> &paths() {
    static std::map<std::string, std::string, std::less<>> map;
    return map;
}

}  // namespace

void set_input_path(std::string_view name, std::string file) { paths()[std::string(name)] = std::move(file); }

void clear_input_paths() { paths().clear(); }

const char *input_file(const char *name) {
    if (name == nullptr || paths().empty()) return name;
    auto found = paths().find(std::string_view(name));
    // The pointer belongs to the map entry: setting that name again or clearing the map may
    // invalidate it.
    return found == paths().end() ? name : found->second.c_str();
}

}  // namespace velm::sys
