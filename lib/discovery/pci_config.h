#pragma once

// Readers of PCI configuration space as sysfs shows it: one binary file per
// function. Paths are machine paths ("/sys/..."); each reader opens its file
// below the system root, reads only bytes the file holds, and closes it.

#include <cstdint>

#include "libvelm.h"

// "Not found in configuration space" (also: the bytes are not in the file).
inline constexpr velm_status kNotInConfigSpace = -1;

// The offset of capability `capability_id` in the capability list: 0 and
// `*offset` set; VELM_ERR_OPEN_FILE; or kNotInConfigSpace (`*offset` 0).
velm_status get_pcie_capability_offset(const char *config_path, uint8_t capability_id, uint8_t *offset);

// The subsystem vendor and device ID: at 0x2C for an ordinary header, behind
// capability 0x0D for a bridge. Both outputs are kIdNotRead unless read.
// 0, VELM_ERR_OPEN_FILE, or kNotInConfigSpace.
velm_status get_pcie_subsystem_vendor_id_device_id(const char *config_path, uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);

// The same for the function at bus, device, function location[0..2].
velm_status read_PCI_subsystem_vendor_id_device_id(const uint8_t location[3], uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);
