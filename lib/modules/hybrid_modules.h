#pragma once

#include <vector>

#include "tables/tables.h"

// On a hybrid module (the catalogue's trait: RXM-Z305 and RXM-Z318) only
// the ports of one controller have the bypass; those of the other device
// (0x1522) are N/A. Always 0.
int velm_handle_hybrid_RXM(std::vector<eth_device_entry> &ports);
