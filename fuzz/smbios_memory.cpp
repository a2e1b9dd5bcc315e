// The SMBIOS search in physical memory, and the entry point check and the
// structure walk straight over the input's own bytes.
//
// Input: byte 0 holds switches, the rest is memory. Bit 7 of byte 0 puts
// the checksums of every anchor at a 16-byte boundary right first, so that
// most runs get past the check.
//
// Each run does two things with the memory bytes:
//   1. the entry point check at every 16-byte offset, and the walk over all
//      of them, on a buffer exactly as long as the input, so that any read
//      past the end is caught;
//   2. the whole search as velm_open runs it, with the bytes at 0xF0000 in a
//      fake /dev/mem of 1 MiB + 64 KiB (the table may lie anywhere in it);
//      the machine has no EFI system table and no sysfs copies.

#include <algorithm>
#include <cstring>
#include <vector>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "smbios/structure_walk.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

constexpr uint64_t kLegacyWindow = 0xF0000;
constexpr uint64_t kMemorySize = kLegacyWindow + 0x10000;

velm::fuzz::InputFile *g_memory;

uint8_t sum(const uint8_t *bytes, size_t first, size_t last) {
    uint8_t s = 0;
    for (size_t i = first; i <= last; ++i) s = static_cast<uint8_t>(s + bytes[i]);
    return s;
}

void fix_checksums(std::vector<uint8_t> &memory) {
    for (size_t at = 0; at < memory.size(); at += 16) {
        uint8_t *entry = memory.data() + at;
        size_t left = memory.size() - at;
        if (left >= kEntryPointV2Size && std::memcmp(entry, "_SM_", 4) == 0) {
            entry[0x15] = static_cast<uint8_t>(entry[0x15] - sum(entry, 0x10, 0x1E));
            entry[0x04] = static_cast<uint8_t>(entry[0x04] - sum(entry, 0x00, 0x1E));
        } else if (left >= kEntryPointV3Size && std::memcmp(entry, "_SM3_", 5) == 0) {
            entry[0x05] = static_cast<uint8_t>(entry[0x05] - sum(entry, 0x00, 0x17));
        }
    }
}

void check_codes(velm_status rc) {
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound || rc == VELM_ERR_SMBIOS_CHECKSUM ||
                    rc == VELM_ERR_MMAP || rc == kSmbiosNoSystab);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    g_memory = new velm::fuzz::InputFile("mem");
    velm::fuzz::machine().make_symlink("dev/mem", g_memory->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    velm::test::machine_state().slots.clear();
    std::vector<uint8_t> memory(data + 1, data + size);
    if ((data[0] & 0x80) != 0) fix_checksums(memory);

    // 1. The check and the walk over an exact buffer.
    {
        std::vector<uint8_t> exact(memory);
        for (size_t at = 0; at < exact.size(); at += 16) {
            const uint8_t *entry_v2 = nullptr;
            const uint8_t *entry_v3 = nullptr;
            velm_status rc = check_entry_point(exact.data() + at, exact.size() - at, &entry_v2, &entry_v3);
            VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound || rc == VELM_ERR_SMBIOS_CHECKSUM);
            if (rc == VELM_OK) {
                VELM_FUZZ_CHECK((entry_v2 == nullptr) != (entry_v3 == nullptr));
                (void)read_structure_table(entry_v2, entry_v3);
            }
        }
        velm_status rc = walk_structure_table(exact.data(), static_cast<uint32_t>(exact.size()), velm::test::machine_state().slots);
        VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound);
        velm::fuzz::check_slot_table();
    }

    // 2. The search through the fake /dev/mem.
    memory.resize(std::min<size_t>(memory.size(), 0x10000));
    g_memory->write_at(kMemorySize, kLegacyWindow, memory.data(), memory.size());
    velm::test::machine_state().slots.clear();
    check_codes(search_slot_records({}, velm::test::machine_state().slots));
    velm::fuzz::check_slot_table();
    return 0;
}
