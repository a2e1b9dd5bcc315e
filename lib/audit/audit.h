#pragma once

// The audit of velm -check: checks over the open library's slot and port
// tables and the machine they were read from, each adding its findings.

#include <cstdint>
#include <string>

#include "audit/pci_functions.h"
#include "tables/findings.h"
#include "tables/machine.h"

namespace velm::audit {

// Every check, then the findings in the order they are listed: input files
// (the configuration's entries), the slot table as a whole, each slot
// entry, each port.
void audit_tables(const Machine &machine, Findings &findings);

// The records themselves: location, designation, sameness with others;
// `functions` (listed once for the audit) tells whether a record outside
// segment 0 has a function of segment 0 at its bus address.
void check_slot_records(const Machine &machine, const PciFunctions &functions, Findings &findings);
// The records against the machine's PCI functions and the kernel's view.
void check_records_against_machine(const Machine &machine, const PciFunctions &functions, Findings &findings);
// The ports and what the configuration gave them.
void check_ports(const Machine &machine, Findings &findings);
// The SR-IOV virtual functions: a physical function velm lists, and no bypass on it.
void check_virtual_functions(const Machine &machine, Findings &findings);
// The configuration file's entries that reach no port.
void check_configuration(const Machine &machine, Findings &findings);

// The slot entries and physical ports as the checks see them: 0 to count - 1
// (the virtual functions follow the physical ports).
uint32_t slot_count(const Machine &machine);
uint32_t port_count(const Machine &machine);

// A finding about slot entry `slot`, or about port `port`.
Finding &add_about_slot(Findings &findings, uint32_t slot, Severity severity, const char *kind, std::string message,
                        std::string advice);
Finding &add_about_port(Findings &findings, uint32_t port, Severity severity, const char *kind, std::string message,
                        std::string advice);

}  // namespace velm::audit
