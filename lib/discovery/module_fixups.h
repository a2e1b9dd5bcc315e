#pragma once

// The corrections the port scan makes for modules that the catalogue cannot
// name port by port from their own subsystem IDs.

#include <cstdint>

#include "discovery/pci_config.h"
#include "tables/machine.h"

// 1 when port `index` of the port table belongs to an RXM-Z338 module (its
// model, panel name and feature are then set), 0 otherwise. Calling it again
// for the same port gives the same result. The port scan passes the
// subsystem IDs it has read so far.
int32_t velm_is_RXM_Z338(velm::Machine &machine, uint32_t index, PciSubsystemIds &subsystem_ids);
int32_t velm_is_RXM_Z338(velm::Machine &machine, uint32_t index);

// Fix-ups over the ordered port table at the end of the scan.
void post_subsystem_id_general_hook(std::vector<eth_device_entry> &ports);
