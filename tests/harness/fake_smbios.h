#pragma once

// SMBIOS data for fake machines: structures with string sets, structure
// tables, 2.x and 3.x entry points (checksums right or deliberately wrong),
// and the places a machine keeps them: a sparse dev/mem image, the EFI
// system table, the sysfs copies, or two diagnostic files.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/fake_machine.h"

namespace velm::test {

struct SmbiosStructure {
    std::vector<uint8_t> formatted;  // the formatted area; bytes 0 (type) and 1 (length) as given
    std::vector<std::string> strings;

    // Formatted area, strings and the closing NUL (two NULs without strings).
    std::vector<uint8_t> bytes() const;
};

// Type 9 with its designation as string 1, bus at 0Fh, device/function at 10h.
SmbiosStructure system_slot(std::string_view designation, uint8_t bus, uint8_t dev, uint8_t fun);
// Type 41 with its designation as string 1, bus at 09h, device/function at 0Ah.
SmbiosStructure onboard_device(std::string_view designation, uint8_t bus, uint8_t dev, uint8_t fun);
// The record with its formatted area cut (or grown with zeros) to `length` bytes.
SmbiosStructure with_length(SmbiosStructure s, uint8_t length);
// The record with its segment group (type 9: 0Dh, type 41: 07h) set.
SmbiosStructure with_segment(SmbiosStructure s, uint16_t segment);
// The record with byte `at` of its formatted area set, e.g. a type 9's current usage (07h).
SmbiosStructure with_byte(SmbiosStructure s, size_t at, uint8_t value);
// Any other type: a formatted area of `formatted_length` zero bytes after the header.
SmbiosStructure other_structure(uint8_t type, std::vector<std::string> strings = {}, uint8_t formatted_length = 4);
// Type 127.
SmbiosStructure end_of_table();

std::vector<uint8_t> smbios_table(const std::vector<SmbiosStructure> &structures);

enum class EntryForm { v2, v3 };
enum class Checksum { good, wrong, wrong_intermediate };  // wrong_intermediate: 2.x only, overall sum still 0

std::vector<uint8_t> entry_point(EntryForm form, uint64_t table_address, uint32_t table_length,
                                 Checksum checksum = Checksum::good);

inline constexpr uint64_t kLegacyWindow = 0xF0000;

// Writes `bytes` into the machine's dev/mem image at `address`; the sparse
// image grows to hold the legacy window and 64 KiB past every write.
void write_physical_memory(FakeMachine &machine, uint64_t address, const std::vector<uint8_t> &bytes);

// An entry point of `form` at `entry_address` naming `table`, placed at
// `table_address`, both in dev/mem.
void place_in_memory(FakeMachine &machine, uint64_t entry_address, EntryForm form, uint64_t table_address,
                     const std::vector<uint8_t> &table);

void write_efi_systab(FakeMachine &machine, std::string_view content);

// sys/firmware/dmi/tables/smbios_entry_point and DMI.
void place_in_sysfs(FakeMachine &machine, EntryForm form, const std::vector<uint8_t> &table);

// One file as dmidecode --dump-bin writes it: the entry point at byte 0,
// naming the table at 0x20, where the table follows.
inline constexpr uint32_t kDumpTableOffset = 0x20;
std::vector<uint8_t> dmi_dump(EntryForm form, const std::vector<uint8_t> &table, Checksum checksum = Checksum::good);

// Two diagnostic files `entry_name` and `table_name` in the machine's
// directory; returns their absolute paths.
std::pair<std::string, std::string> write_diag_files(FakeMachine &machine, EntryForm form,
                                                     const std::vector<uint8_t> &table,
                                                     std::string_view entry_name = "entry_point.bin",
                                                     std::string_view table_name = "dmi.bin");

}  // namespace velm::test
