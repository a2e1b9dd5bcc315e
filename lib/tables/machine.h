#pragma once

// The machine as one open found it, a value: velm_open builds a new one and
// makes it the current machine (a failed open too, as far as it got; the
// operations refuse to run until an open succeeds), which the operations
// that follow the open read (velm_close leaves it for the next open to
// replace). A pass of the open takes the machine, or the table it reads and
// writes, as a parameter; an operation reads current_machine() at the C API
// boundary and hands it down.

#include <string>
#include <vector>

#include "lifecycle/options.h"
#include "tables/findings.h"
#include "tables/tables.h"

namespace velm {

// The virtual interfaces of /sys/class/net (VLANs, bridges, bonds...) as
// the port scan met them, in directory order (discovery/virtual_ports.h).
struct VirtualInterfaces {
    std::vector<std::string> names;
    bool listed = false;        // whether the scan could list the directory
    unsigned long holding = 0;  // the holding of /sys/class/net it listed; 0: no scan
};

struct Machine {
    Options options;  // the settings of the open that built it
    // Every PCI-backed interface: the physical ports in report order, then
    // the SR-IOV virtual functions (tables/port_fields.h).
    std::vector<eth_device_entry> ports;
    // The type 9 and 41 records, or the override file's or the
    // configuration's slots, in the order they were read.
    std::vector<smbios_slot_entry> slots;
    system_environment_info info;
    VirtualInterfaces virtual_interfaces;
    // An audit's open only: the faults of the input files, which it left out.
    audit::Findings input_findings;
};

// The machine of the last open; a machine of default options before any.
const Machine &current_machine();

// Makes `machine` the current machine, dropping the one before.
void replace_current_machine(Machine machine);

// The current machine to change in place: for the operations that update
// what they report (morsk.cfg's forced segments) and for tests that build a
// machine without an open.
Machine &current_machine_to_change();

}  // namespace velm
