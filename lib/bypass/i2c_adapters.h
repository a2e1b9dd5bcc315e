#pragma once

#include <cstdint>

#include "libvelm.h"

// Finds the I2C adapter whose name (first line of its "name" file under
// /sys/class/i2c-adapter) contains `name` and stores its number in
// *result; leaves *result alone when none does. VELM_ERR_OPEN_DIR when the
// adapter directory cannot be opened, otherwise 0 whether found or not.
velm_status get_x86_i2c_port_number(int32_t *result, const char *name);

// The adapter Linux created for channel `channel` of an I2C switch sitting
// on adapter `parent`, found by its "i2c-%d-mux (chan_id %d)" name.
velm_status get_i2c_mux_port_number(int32_t *result, int32_t parent, int32_t channel);
