#pragma once

// How the audit's findings name what they concern: a slot record with its
// handle, type, designation and address as the record says them, a port
// with its interface name and address. Text from outside is escaped.

#include <cstdint>
#include <string>
#include <string_view>

#include "text/escape.h"

#include "tables/tables.h"

namespace velm::audit {

// Where a slot entry came from.
enum class SlotSource { smbios, override_file, configuration };
SlotSource slot_source(const smbios_slot_entry &slot);

// An entry that a PCIe switch entry of the configuration took out of the
// matching (its slots behind the switch stand for it).
bool taken_out_by_switch(const smbios_slot_entry &slot);

// The designation as the entry's source holds it: the SMBIOS record's
// string untrimmed, the override file's NAME, the switch entry's name.
std::string_view held_designation(const smbios_slot_entry &slot);

// The name velm took from the entry's record, before any rename: the
// designation trimmed (and cut to 255 bytes) for an SMBIOS record.
std::string_view record_name(const smbios_slot_entry &slot);

// "ssss:bb:dd.f", as sysfs names a PCI function.
std::string function_name(uint16_t segment, uint8_t bus, uint8_t dev, uint8_t fun);
// The entry's location as its record says it, "0000:00:1c.0"; "" without one.
std::string slot_address(const smbios_slot_entry &slot);

using velm::text::quoted;

// What a finding concerns, as its line names it:
//   type 9 record 0x0901 "PCI Slot 1" (no address)
//   type 41 record 0x0030 " Onboard LAN" at 0000:00:19.0
//   type 9 override "Slot 1" at 0000:00:1c.0
//   type 9 switch slot "Slot 1" at 0000:04:01.0
std::string describe_slot(const smbios_slot_entry &slot);
//   port eth2 at 0000:01:00.0, port eth5 (USB), port eth6 (no PCI address)
std::string describe_port(const eth_device_entry &port);

}  // namespace velm::audit
