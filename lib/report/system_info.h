#pragma once

// velm -sysinfo, and the system information report's choices, shared with
// the JSON report.

#include <cstdio>

#include "libvelm.h"
#include "tables/machine.h"
#include "tables/tables.h"

// In debug mode, the slot table with the statistics of the ports the scan
// matched to each entry; nothing otherwise.
void debug_slot_table(const velm::Machine &machine);

// The ports listed as onboard devices: those of a type-41 record with a name.
bool is_listed_onboard_port(const eth_device_entry &port);

// The slot records listed as system slots: the named type-9 records.
bool is_listed_system_slot(const smbios_slot_entry &slot);

namespace velm::report {

// velm_print_system_info into `out` (velm_print_system_info: standard
// output; a capture: memory); the trace of the slot table goes where the
// message stream points.
velm_status print_system_info(FILE *out);

}  // namespace velm::report
