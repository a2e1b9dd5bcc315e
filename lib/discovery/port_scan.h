#pragma once

#include "libvelm.h"
#include "lifecycle/options.h"

// The port scan of velm_open: rebuilds the catalogue, fills one port entry
// per interface of /sys/class/net that has a device (at most 512), matches
// each to its slot, names its module and feature, then orders the table,
// ranks the buses within each slot and applies the module fix-ups. With
// sort_slotname the table is ordered by slot name after the location.
// 0, or the code of the bypass descriptor step, which ends the scan.
velm_status get_all_eth_devices_info(const velm::Options &options);

// bus_order of every port of a system slot: 0 for the first bus of the slot
// in table order, 1 for the next, and so on.
void assign_bus_high_low();
