#include "audit/interface_name_rule.h"

namespace velm::audit {

const char *interface_name_problem(std::string_view name) {
    // The kernel keeps 15 bytes and a terminator; "all" and "default" are
    // the names of its per-protocol settings directories.
    constexpr size_t kMaxBytes = 15;
    if (name.empty()) return "is empty";
    if (name.size() > kMaxBytes) return "is longer than 15 bytes";
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return "contains whitespace";
        if (c == '/') return "contains \"/\"";
        if (c == ':') return "contains \":\"";
        if (c == '%') return "contains \"%\"";
    }
    if (name.find_first_not_of("0123456789") == std::string_view::npos) return "is all digits";
    if (name == "." || name == ".." || name == "all" || name == "default") return "is a reserved name";
    return nullptr;
}

}  // namespace velm::audit
