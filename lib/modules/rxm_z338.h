#pragma once

// The RXM-Z338: its interfaces sit below the PCI device that carries the
// module's subsystem IDs, so the catalogue cannot name them from their own.

#include <cstdint>

#include "modules/function_subsystem_ids.h"
#include "tables/machine.h"

// 1 when port `index` of the port table belongs to an RXM-Z338 module (its
// model, panel name and feature are then set), 0 otherwise. Calling it again
// for the same port gives the same result. The slot matching of the port
// scan asks it for every port, before each of its passes.
int32_t identify_rxm_z338(velm::Machine &machine, uint32_t index, FunctionSubsystemIds &subsystem_ids);
