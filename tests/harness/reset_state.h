#pragma once

// Puts the exported settings of the library back to their start values and
// makes a new, empty current machine,
// so runs in one process do not see each other's options. Free of GoogleTest,
// for the fuzz targets as well as the tests.

namespace velm::test {

void reset_library_state();

}  // namespace velm::test

#include <cstddef>

#include "tables/machine.h"

namespace velm::test {

// The current machine, as tests fill it and hand it to a pass.
velm::Machine &machine_state();

// Entry `i` of the current machine's port or slot table, the table grown
// with empty entries to hold it.
eth_device_entry &port_at(size_t i);
smbios_slot_entry &slot_at(size_t i);

// The tables cut or grown to `count` entries.
void set_port_count(size_t count);
void set_slot_count(size_t count);

}  // namespace velm::test
