#pragma once

// The probe of one /sys/class/net entry: its device directory, PCI location,
// USB mark, IDs and MAC address.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "libvelm.h"
#include "tables/tables.h"

// Modes of get_eth_device_pcie_info.
inline constexpr uint8_t kProbeFill = 0;      // fill the port entry given
inline constexpr uint8_t kProbeClassify = 1;  // only tell whether the interface is virtual

// Results below zero: the interface is not a port of the table.
inline constexpr int32_t kProbeUnreadable = -1;
inline constexpr int32_t kProbeVirtual = -2;

// Probes interface `eth_name`. kProbeUnreadable when its link cannot be read
// (or its target cannot be the link of an interface), kProbeVirtual for a
// virtual interface; otherwise the length of the link target. In fill mode
// `port` is made anew from what was read.
int32_t get_eth_device_pcie_info(const char *eth_name, uint8_t mode, eth_device_entry *port = nullptr);

// The first word of the interface's "address" file, cut to fit `size`;
// empty and VELM_ERR_OPEN_FILE when the file cannot be opened.
velm_status get_eth_device_mac_address(const char *eth_name, char *mac_address, size_t size);

// Vendor and device ID from the first four bytes of device/config, or the
// USB vendor and product ID from the PRODUCT= line of device/uevent.
// kIdNotRead where nothing was read; VELM_ERR_OPEN_FILE when neither file opens.
velm_status get_eth_device_vendor_id_device_id(const char *eth_name, uint32_t *vendor_id, uint32_t *device_id);

// Subsystem vendor and device ID from device/config.
velm_status get_eth_device_subsystem_vendor_id_device_id(const char *eth_name, uint32_t *subsystem_vendor_id,
                                                         uint32_t *subsystem_device_id);

// Vendor and product ID from the first PRODUCT=vendor/product/release line of
// a uevent file (a machine path). 0; VELM_ERR_PARAM_NULL_POINTER without a
// path; VELM_ERR_OPEN_FILE when it cannot be opened.
velm_status read_usb_uevent_ids(const char *uevent_path, uint32_t *vendor_id, uint32_t *product_id);
// The same from a uevent file open already; 0, or VELM_ERR_PARAM_NULL_POINTER.
velm_status read_usb_product(FILE *uevent, uint32_t *vendor_id, uint32_t *product_id);
