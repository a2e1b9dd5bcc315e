#pragma once

#include <cstdint>

#include "libvelm.h"
#include "tables/tables.h"

// Looks in sysfs for the device below the PCI device at `location` (bus,
// device, function): the upstream port of a PCIe switch in that slot.
// `path` is the machine path of the directory the device sits in (empty:
// the PCI root, /sys/devices/pci0000:00); it is overwritten with the
// device's own directory, which a nested switch's search starts from.
//
// Returns 1 with `location` set to the device found; 0 when the directory
// holds no device (location unchanged); VELM_ERR_CONF_FILE_FORMAT when the
// directory cannot be opened; -1, changing nothing, when the directory's
// name would not fit the 255 characters of `path`.
// The error line printed when the directory cannot be opened.
inline constexpr const char *kNoPcieSwitchLine = "Can't find PCIe switch, please check the config file!";
velm_status get_pcie_switch_bus(uint8_t location[3], char path[kNameSize]);
