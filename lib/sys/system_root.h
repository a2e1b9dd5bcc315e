#pragma once

#include <string>
#include <string_view>

namespace velm::sys {

// The machine path as the library must open it: `absolute` ("/sys/class/net")
// below the system root set with velm_set_system_root.
std::string machine_path(std::string_view absolute);

// Counts the changes of the system root: a handle opened below one root
// remembers the count, and is stale once it has moved on.
unsigned long system_root_generation();

}  // namespace velm::sys
