// The SMBIOS search over one dmidecode --dump-bin file (-dmi_dump): the
// entry point at byte 0, the table at the offset its address gives.
//
// Input: byte 0, then the dump. With bit 7 of byte 0 set, the checksums of
// a recognised anchor at the dump's start are put right first, so that
// most runs reach the walk; its low bits, when not 0, are the table
// address written into the entry point (0x20, where dmidecode puts it,
// for 1).

#include <cstring>
#include <vector>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

velm::fuzz::InputFile *g_dump_file;

void put_address(std::vector<uint8_t> &dump, uint64_t address) {
    if (dump.size() >= kEntryPointV2Size && std::memcmp(dump.data(), "_SM_", 4) == 0) {
        for (int i = 0; i < 4; ++i) dump[0x18 + i] = static_cast<uint8_t>(address >> (8 * i));
    } else if (dump.size() >= kEntryPointV3Size && std::memcmp(dump.data(), "_SM3_", 5) == 0) {
        for (int i = 0; i < 8; ++i) dump[0x10 + i] = static_cast<uint8_t>(address >> (8 * i));
    }
}

void fix_checksums(std::vector<uint8_t> &dump) {
    if (dump.size() >= kEntryPointV2Size && std::memcmp(dump.data(), "_SM_", 4) == 0) {
        dump[0x15] = static_cast<uint8_t>(dump[0x15] - byte_sum(dump.data(), 0x10, 0x1E));
        dump[0x04] = static_cast<uint8_t>(dump[0x04] - byte_sum(dump.data(), 0x00, 0x1E));
    } else if (dump.size() >= kEntryPointV3Size && std::memcmp(dump.data(), "_SM3_", 5) == 0) {
        dump[0x05] = static_cast<uint8_t>(dump[0x05] - byte_sum(dump.data(), 0x00, 0x17));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    g_dump_file = new velm::fuzz::InputFile("dmi.dump");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    velm::test::machine_state().slots.clear();
    std::vector<uint8_t> dump(data + 1, data + size);
    uint8_t address = data[0] & 0x7F;
    if (address != 0) put_address(dump, address == 1 ? 0x20 : address);
    if ((data[0] & 0x80) != 0) fix_checksums(dump);
    g_dump_file->write(dump.data(), dump.size());

    velm::Options options;
    options.dmi_dump = true;
    options.dmi_dump_file = g_dump_file->path();
    velm_status rc = search_slot_records(options, velm::test::machine_state().slots);
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound || rc == VELM_ERR_SMBIOS_CHECKSUM || rc == VELM_ERR_MMAP);
    velm::fuzz::check_slot_table();
    return 0;
}
