// The slot override file (-smbios_cfg): any bytes as the file, read as
// every operation reads it and as the audit does, which leaves out the
// faulty records and never fails.

#include <cstring>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/slot_override_file.h"
#include "support/fuzz_support.h"
#include "tables/findings.h"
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

namespace {

// Every entry stored is a complete record: a named slot of type 9 or 41.
void check_records() {
    for (const smbios_slot_entry &slot : velm::test::machine_state().slots) {
        VELM_FUZZ_CHECK(slot.type == kSmbiosSystemSlot || slot.type == kSmbiosOnboardDevice);
        VELM_FUZZ_CHECK(slot.slot_name[0] != '\0');
        VELM_FUZZ_CHECK(slot.slot_name == slot.source_slot_name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velm::test::machine_state().slots.clear();
    g_file->write(data, size);
    velm_status rc = read_slot_override_file(g_file->path().c_str(), velm::test::machine_state().slots, nullptr);
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == VELM_ERR_CONF_FILE_FORMAT);
    velm::fuzz::check_slot_table();
    // Success means at least one complete record.
    if (rc == VELM_OK) VELM_FUZZ_CHECK(velm::test::machine_state().slots.size() > 0);
    if (rc == VELM_OK) check_records();
    size_t read = velm::test::machine_state().slots.size();

    velm::audit::Findings findings;
    VELM_FUZZ_CHECK(read_slot_override_file(g_file->path().c_str(), velm::test::machine_state().slots, &findings) == VELM_OK);
    velm::fuzz::check_slot_table();
    check_records();
    // A file that every operation reads whole has nothing to leave out.
    VELM_FUZZ_CHECK((rc == VELM_OK) == findings.list().empty());
    if (rc == VELM_OK) VELM_FUZZ_CHECK(velm::test::machine_state().slots.size() == read);
    for (const velm::audit::Finding &finding : findings.list()) {
        VELM_FUZZ_CHECK(finding.file == g_file->path());
        VELM_FUZZ_CHECK(!finding.message.empty());
    }
    return 0;
}
