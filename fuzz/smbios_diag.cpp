// The SMBIOS search over the two diagnostic files (-diag): the entry point
// check, the structure walk and the tidying of the slot names.
//
// Input: byte 0 says how the rest splits. Its low six bits are the length of
// the entry point file (the bytes after byte 0; the rest is the table file);
// with bit 7 set, the checksums of a recognised anchor are put right first,
// so that most runs reach the walk.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "smbios/slot_record.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"
#include "text/trim.h"

namespace {

velm::fuzz::InputFile *g_entry_file;
velm::fuzz::InputFile *g_table_file;

uint8_t sum(const std::vector<uint8_t> &bytes, size_t first, size_t last) {
    uint8_t s = 0;
    for (size_t i = first; i <= last; ++i) s = static_cast<uint8_t>(s + bytes[i]);
    return s;
}

void fix_checksums(std::vector<uint8_t> &entry) {
    if (entry.size() >= kEntryPointV2Size && std::memcmp(entry.data(), "_SM_", 4) == 0) {
        entry[0x15] = static_cast<uint8_t>(entry[0x15] - sum(entry, 0x10, 0x1E));
        entry[0x04] = static_cast<uint8_t>(entry[0x04] - sum(entry, 0x00, 0x1E));
    } else if (entry.size() >= kEntryPointV3Size && std::memcmp(entry.data(), "_SM3_", 5) == 0) {
        entry[0x05] = static_cast<uint8_t>(entry[0x05] - sum(entry, 0x00, 0x17));
    }
}

bool trimmed(const char *name) {
    size_t n = std::strlen(name);
    if (n == 0) return true;
    return name[0] != ' ' && name[0] != '\t' && std::strchr(" \t\r\n", name[n - 1]) == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    g_entry_file = new velm::fuzz::InputFile("entry_point");
    g_table_file = new velm::fuzz::InputFile("DMI");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    velm::test::machine_state().slots.clear();
    size_t entry_size = std::min<size_t>(data[0] & 0x3F, size - 1);
    std::vector<uint8_t> entry(data + 1, data + 1 + entry_size);
    if ((data[0] & 0x80) != 0) fix_checksums(entry);
    g_entry_file->write(entry.data(), entry.size());
    g_table_file->write(data + 1 + entry_size, size - 1 - entry_size);

    velm::Options options;
    options.diag = true;
    options.entry_point_file = g_entry_file->path();
    options.dmi_file = g_table_file->path();
    velm_status rc = search_slot_records(options, velm::test::machine_state().slots);
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound || rc == VELM_ERR_SMBIOS_CHECKSUM);
    velm::fuzz::check_slot_table();
    for (const smbios_slot_entry &slot : velm::test::machine_state().slots) {
        VELM_FUZZ_CHECK(slot.type == kSmbiosSystemSlot || slot.type == kSmbiosOnboardDevice);
        // A record without its address bytes has no location, and takes none from its strings.
        VELM_FUZZ_CHECK(slot.address <= SLOT_ADDRESS_NOT_AVAILABLE);
        if (slot.address == SLOT_ADDRESS_TOO_SHORT) {
            VELM_FUZZ_CHECK(slot.segment == 0 && slot.bus == 0 && slot.dev == 0 && slot.fun == 0);
        }
        if (rc == VELM_OK) {
            VELM_FUZZ_CHECK(trimmed(slot.slot_name.c_str()));
            VELM_FUZZ_CHECK(slot.slot_name == slot.source_slot_name);
            // What the audit reads back from the record is what the walk took.
            std::string_view designation = velm::smbios::record_designation(slot);
            VELM_FUZZ_CHECK(trimmed_view(designation.substr(0, kNameSize - 1)) == slot.slot_name);
        }
    }
    return 0;
}
