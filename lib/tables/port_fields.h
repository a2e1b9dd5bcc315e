#pragma once

// What the output shows of one port, decided in one place so that the
// terminal, file and JSON reports, the naming outputs, morsk.cfg and the
// audit agree on every mark and every absent value.

#include <cstdint>

#include <vector>

#include "tables/tables.h"

// Function 255: the port has no PCI location.
bool has_pci_location(const eth_device_entry &port);

// A pair of IDs is shown only when both were read.
bool ids_read(uint32_t first, uint32_t second);

// The LAN-bypass codes, the only ones that carry a segment number.
bool is_bypass_feature(uint8_t code);

// Whether the configuration file disagreed with the catalogue; clears the
// flag in the table, so the mark shows on the first report only.
bool take_feature_mismatch(eth_device_entry &port);

// The word of the port's feature code (the mismatch flag not counted):
// "Need cfg" or "unknown" for code 0 in an onboard or any other slot,
// "A_BYPASS-C" for a bypass pair's controlling port.
const char *port_feature_word(const eth_device_entry &port);

// How the slot column shows a port.
enum class SlotShown {
    none,       // no PCI location: "N/A"
    unmatched,  // a PCI location, but no slot record matched it: "(!!)"
    named,      // the slot name
};
SlotShown shown_slot(const eth_device_entry &port);

// The panel name is shown for a port with a slot name, whatever its location.
bool panel_name_shown(const eth_device_entry &port);

// The MAC address column: the address when it is made of hexadecimal digits
// and colons only, "N/A" when none was read or the file held anything else.
const char *mac_address_shown(const char *mac_address);

// An SR-IOV virtual function. The scan appends them after the physical
// ports, so that no pass over the physical ports ever sees one.
bool is_virtual_function(const eth_device_entry &port);

// The ports before the first virtual function: the physical ports.
uint32_t physical_port_count(const std::vector<eth_device_entry> &ports);
