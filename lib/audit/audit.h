#pragma once

// The audit of velm -check: checks over the open library's slot and port
// tables and the machine they were read from, each adding its findings.

#include "tables/findings.h"

namespace velm::audit {

// Every check, then the findings in the order they are listed: input files,
// the slot table as a whole, each slot entry, each port.
void audit_tables(Findings &findings);

// The records themselves: location, designation, sameness with others.
void check_slot_records(Findings &findings);
// The records against the machine's PCI functions and the kernel's view.
void check_records_against_machine(Findings &findings);
// The ports and what the configuration gave them.
void check_ports(Findings &findings);

// The slot entries as the checks see them: 0 to count - 1.
uint32_t slot_count();
uint32_t port_count();

}  // namespace velm::audit
