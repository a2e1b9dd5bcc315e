#pragma once

#include <cstdint>

#include "libvelm.h"
#include "tables/tables.h"

// Linux's number of the host's root I2C adapter: -1 not looked up yet, 255
// looked up and not found. Looked up once per process.
extern int32_t g_x86_i2c_root_port_number;

// Reads the LAN-bypass descriptor the firmware writes into the slot name of
// an I2C-controlled bypass port, "(H.bus.mux1.mux2[.mcu_segment])", into the
// port's bypass fields, and marks the port as its segment's controlling
// port. Format faults are reported and leave the port without the mark; the
// result is then still 0. VELM_ERR_OPEN_DIR when the I2C adapters cannot be
// listed while looking up the root adapter.
velm_status parse_bypass_descriptor(eth_device_entry &port);
