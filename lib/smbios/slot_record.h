#pragma once

// What a recorded type 9 or type 41 structure says beyond the fields a slot
// entry keeps of it: its location (or why it has none), its handle, its
// designation as written, and the bytes the audit judges it by. Everything
// is read from the record's copy in the entry's `raw`.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/tables.h"

namespace velm::smbios {

// Where a structure's formatted area puts its location.
inline constexpr size_t kSystemSlotSegmentAt = 0x0D;     // bus 0Fh, device/function 10h
inline constexpr size_t kOnboardDeviceSegmentAt = 0x07;  // bus 09h, device/function 0Ah
// The shortest records that hold their device/function byte: SMBIOS 2.6 for type 9.
inline constexpr uint8_t kSystemSlotWithAddress = 0x11;
inline constexpr uint8_t kOnboardDeviceWithAddress = 0x0B;

// Bytes the audit judges a record by: a type 9's current usage (03h:
// available) and SMBIOS 3.2 peer groups (their count at 12h, five bytes each
// from 13h); a type 41's device type (bit 7: enabled; type 05h: Ethernet)
// and type instance.
inline constexpr size_t kSlotUsageAt = 0x07;
inline constexpr uint8_t kSlotUsageAvailable = 0x03;
inline constexpr size_t kPeerGroupCountAt = 0x12;
inline constexpr size_t kPeerGroupsAt = 0x13;
inline constexpr size_t kPeerGroupSize = 5;
inline constexpr size_t kDeviceTypeAt = 0x05;
inline constexpr uint8_t kDeviceEnabled = 0x80;
inline constexpr uint8_t kEthernetDevice = 0x05;
inline constexpr size_t kDeviceInstanceAt = 0x06;

// FFFFh and 00FFh: the segment firmware gives a slot without a bus address.
inline bool is_unavailable_segment(uint16_t segment) { return segment == 0xFFFF || segment == 0x00FF; }

struct RecordLocation {
    SlotAddress address = SLOT_ADDRESS_TOO_SHORT;
    uint16_t segment = 0;
    uint8_t bus = 0;
    uint8_t dev = 0;
    uint8_t fun = 0;
};

// The location of a structure of `type` whose first `present` bytes are at
// `raw`. Without the bytes (a short record, or one cut by the table's end)
// there is none, and nothing is taken from the bytes that stand in their
// place (the record's strings). Bus FFh with device/function FFh in segment
// FFFFh or 00FFh is how firmware says "no bus address".
RecordLocation read_record_location(const uint8_t *raw, size_t present, uint8_t type);

// The n-th (1-based) string of the string set that starts at `from` in the
// `size` bytes at `raw`; empty when absent. A string is cut where the bytes end.
std::string_view nth_string(const uint8_t *raw, size_t size, size_t from, unsigned n);

// The fields of an entry walked from an SMBIOS table (from_smbios).
// Byte `at` of the record's copy; 0 past the bytes the walk took.
uint8_t raw_byte(const smbios_slot_entry &slot, size_t at);

uint16_t record_handle(const smbios_slot_entry &slot);
uint8_t record_formatted_length(const smbios_slot_entry &slot);
// The designation exactly as the record holds it, blanks included.
std::string_view record_designation(const smbios_slot_entry &slot);
// A byte of the formatted area; 0 beyond it.
uint8_t record_byte(const smbios_slot_entry &slot, size_t at);

}  // namespace velm::smbios
