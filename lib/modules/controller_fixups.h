#pragma once

// Corrections over the port table, in its final order at the end of the
// scan, for controllers and designs that the catalogue cannot name port by
// port from their own subsystem IDs.

#include <vector>

#include "tables/tables.h"

// Followers of some multi-port controllers take their first function's
// model and feature; design 0x3037 on two controllers has no bypass; of the
// ports sharing one bypass descriptor (design 0x3043) only those on the
// lowest bus control it.
void apply_controller_fixups(std::vector<eth_device_entry> &ports);
