// The slot override file (-smbios_cfg): any bytes as the file.

#include <cstring>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/slot_override_file.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

velm::fuzz::InputFile *g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    g_file = new velm::fuzz::InputFile("smbios.cfg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velm_system_environment_info = {};
    g_file->write(data, size);
    velm_status rc = Search_SMBIOS_cfg(g_file->path().c_str());
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == VELM_ERR_CONF_FILE_FORMAT);
    velm::fuzz::check_slot_table();
    if (rc == VELM_OK) {
        // Success means at least one complete record, each a named slot.
        uint32_t count = velm_system_environment_info.eth_smbios_t9_t41_number;
        VELM_FUZZ_CHECK(count > 0);
        for (uint32_t i = 0; i < count; ++i) {
            const smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[i];
            VELM_FUZZ_CHECK(slot.type == kSmbiosSystemSlot || slot.type == kSmbiosOnboardDevice);
            VELM_FUZZ_CHECK(slot.slot_name[0] != '\0');
            VELM_FUZZ_CHECK(std::strcmp(slot.slot_name, slot.source_slot_name) == 0);
        }
    }
    return 0;
}
