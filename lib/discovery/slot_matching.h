#pragma once

#include <cstdint>

// Finds the slot entry that port `index` sits in by looking for the slot's
// location text in the port's device path, and keeps the slot's statistics
// of matched ports. Returns the last answer of velm_is_RXM_Z338 for the port.
int32_t match_port_to_slot(uint32_t index);
