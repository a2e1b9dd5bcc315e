#pragma once

// SMBIOS entry points: the 2.x form ("_SM_", 31 checked bytes) and the 3.x
// form ("_SM3_", 24 checked bytes), their checksums, and where they say the
// structure table lies.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libvelm.h"

// The search's own codes, never shown to the command: no anchor where one was
// looked for, or an abnormal structure in the table (0x91); the legacy scan
// failed and the EFI system table cannot be opened (0xFF).
inline constexpr velm_status kSmbiosNotFound = VELM_CODE(0x91);
inline constexpr velm_status kSmbiosNoSystab = VELM_CODE(0xFF);

// Bytes the check reads of each form.
inline constexpr size_t kEntryPointV2Size = 0x1F;
inline constexpr size_t kEntryPointV3Size = 0x18;

// The 8-bit sum of bytes[first] to bytes[last], both included.
uint8_t byte_sum(const uint8_t *bytes, size_t first, size_t last);

// Checks the candidate of `size` bytes at `candidate`. Both outputs are set
// to null first; the output of a recognised form is set to the candidate
// before its checksums are tested. Returns 0, kSmbiosNotFound, or
// VELM_ERR_SMBIOS_CHECKSUM after its error line. A candidate too short for
// the bytes its form needs holds no anchor.
velm_status check_entry_point(const uint8_t *candidate, size_t size, const uint8_t **entry_v2,
                              const uint8_t **entry_v3);

struct StructureTable {
    uint64_t address;
    uint32_t length;  // the walk's limit; a 3.x entry point gives the table's maximum size
};

// The most of a structure table that is read, from memory or from a file. A
// 3.x entry point gives only the table's maximum size, up to 4 GiB; mapping
// and walking that much of /dev/mem would read device memory and could take
// minutes, and a table file that long is no firmware's. Real tables hold a
// few kilobytes; a longer one is not read at all.
inline constexpr uint32_t kMaxStructureTable = 0x100000;

// Where a checked entry point (exactly one of the two non-null) puts the
// structure table, with its debug lines.
StructureTable read_structure_table(const uint8_t *entry_v2, const uint8_t *entry_v3);

// An entry point found in memory as the kernel's sysfs copy holds it beside
// the table file: its table address 0 (the start of that file), its
// checksums made right again. Bytes of no recognised form come back as
// they are.
std::string entry_point_for_table_file(std::string entry);
