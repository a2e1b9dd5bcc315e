#pragma once

// Whether a panel name can serve as a Linux interface name.

#include <string_view>

namespace velm::audit {

// Why `name` is not usable as a Linux interface name ("is longer than 15
// bytes", "contains whitespace", ...), or null when it is: at most 15 bytes,
// no whitespace, "/", ":" or "%", not all digits, not ".", "..", "all" or
// "default".
const char *interface_name_problem(std::string_view name);

}  // namespace velm::audit
