#pragma once

#include <vector>

#include "libvelm.h"
#include "tables/machine.h"

// The port scan of velm_open: fills one port entry per interface of
// /sys/class/net that has a device, matches each to its slot, names its
// module and feature from the catalogue, then orders the table, ranks the
// buses within each slot and applies the module fix-ups. With
// sort_slotname the table is ordered by slot name after the location.
// The machine's ports and virtual interfaces are made anew; the SR-IOV
// virtual functions go to `virtual_functions`, for attach_virtual_functions.
// 0, or the code of the bypass descriptor step, which ends the scan.
velm_status get_all_eth_devices_info(velm::Machine &machine, std::vector<eth_device_entry> &virtual_functions);

// bus_order of every port of a system slot: 0 for the first bus of the slot
// in table order, 1 for the next, and so on.
void assign_bus_high_low(std::vector<eth_device_entry> &ports);
