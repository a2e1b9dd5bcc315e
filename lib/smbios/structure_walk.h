#pragma once

// The walk over an SMBIOS structure table: every system-slot (type 9) and
// onboard-device (type 41) structure becomes a slot entry.

#include <cstdint>
#include <vector>

#include "libvelm.h"
#include "tables/tables.h"

// Walks the `limit` bytes at `table` into `slots`, made anew.
// Nothing at or beyond the limit is read: such bytes count as zero, so a
// last structure that runs past the limit ends there (and a debug line says
// so). Returns 0, or kSmbiosNotFound after its error line when a string set
// reaches the limit unterminated; entries recorded before stay.
velm_status walk_structure_table(const uint8_t *table, uint32_t limit, std::vector<smbios_slot_entry> &slots);
