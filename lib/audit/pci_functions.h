#pragma once

// The machine's PCI functions and what the kernel says about them, as the
// audit reads them from sysfs (below the system root).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/tables.h"

namespace velm::audit {

// The functions /sys/bus/pci/devices lists ("0000:00:1c.0"), read once:
// one directory listing answers the audit's every question of this kind.
class PciFunctions {
public:
    PciFunctions();
    // Also knows the directories of the functions `ports` sit in, where the
    // scan found a port's device path of the kernel's form.
    explicit PciFunctions(const std::vector<eth_device_entry> &ports);

    bool exists(const std::string &name) const { return names_.count(name) != 0; }

    // The first line of /sys/bus/pci/devices/NAME/FILE without its line
    // feed, or nothing when the file cannot be read. Opened by a port's
    // device path where one leads to the function (the same file, without
    // walking the bus's link and the whole path from the system root).
    std::optional<std::string> file(const std::string &name, const char *file) const;

private:
    // Each function's name, and the device path of a port in it or empty.
    std::unordered_map<std::string, std::string_view> names_;
};

}  // namespace velm::audit
