#pragma once

#include "libvelm.h"
#include "tables/tables.h"

// Reads the LAN-bypass descriptor in the slot designation of an A_BYPASS_I2C
// port into its bypass fields. 0, or VELM_ERR_OPEN_DIR when the I2C adapters
// cannot be listed (the scan then ends with it).
velm_status parse_bypass_descriptor(eth_device_entry &port);
