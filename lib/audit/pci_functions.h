#pragma once

// The machine's PCI functions and what the kernel says about them, as the
// audit reads them from sysfs (below the system root).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velm::audit {

// The functions /sys/bus/pci/devices lists ("0000:00:1c.0"), read once:
// one directory listing answers the audit's every question of this kind.
class PciFunctions {
public:
    PciFunctions();
    bool exists(const std::string &name) const { return names_.count(name) != 0; }

private:
    std::unordered_set<std::string> names_;
};

// The first line of /sys/bus/pci/devices/NAME/FILE without its line feed,
// or nothing when the file cannot be read.
std::optional<std::string> pci_function_file(const std::string &name, const char *file);

}  // namespace velm::audit
