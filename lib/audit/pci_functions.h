#pragma once

// The machine's PCI functions and what the kernel says about them, as the
// audit reads them from sysfs (below the system root).

#include <optional>
#include <string>

namespace velm::audit {

// Whether /sys/bus/pci/devices/NAME exists ("0000:00:1c.0").
bool pci_function_exists(const std::string &name);

// The first line of /sys/bus/pci/devices/NAME/FILE without its line feed,
// or nothing when the file cannot be read.
std::optional<std::string> pci_function_file(const std::string &name, const char *file);

}  // namespace velm::audit
