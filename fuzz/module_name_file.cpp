// The module-name file (-sys_RXM_cfg): any bytes as the file, over a port
// table of candidate lists as legacy identification leaves them; read as
// every operation reads it and as the audit does, which never fails.

#include <cstring>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "modules/module_name_file.h"
#include "support/fuzz_support.h"
#include "tables/findings.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

struct PortSeed {
    const char *model;
    uint8_t fun;
    uint8_t type;
};

// Lists that the file narrows, and ports it must leave alone.
constexpr PortSeed kPorts[] = {
    {"RXM-Z313/Z316/Z317", 0, kSmbiosSystemSlot}, {"RXM-Z313/Z316/Z317", 1, kSmbiosSystemSlot},
    {"QTEX-Z353/RXM-Z322/Z323/Z324", 0, kSmbiosSystemSlot}, {"RXM-Z313/Z316/Z317", 0, kSmbiosOnboardDevice},
    {"RXM-Z316", 0, kSmbiosSystemSlot}, {"HBCX-Z361KM", 2, kSmbiosSystemSlot},
};
constexpr uint32_t kPortCount = sizeof kPorts / sizeof kPorts[0];

velm::fuzz::InputFile *g_file;

void fill_ports() {
    for (uint32_t i = 0; i < kPortCount; ++i) {
        eth_device_entry &port = velm::test::port_at(i);
        port = {};
        velm::text::copy_text(port.model, kPorts[i].model);
        port.fun = kPorts[i].fun;
        port.smbios_type = kPorts[i].type;
    }
    velm::test::set_port_count(kPortCount);
}

void check_ports() {
    velm::fuzz::check_port_table();
    for (uint32_t i = 0; i < kPortCount; ++i) {
        const eth_device_entry &port = velm::test::port_at(i);
        // The model itself is never changed, and only system-slot lists collect names.
        VELM_FUZZ_CHECK(port.model == kPorts[i].model);
        bool narrowed = port.smbios_type == kSmbiosSystemSlot && port.model.size() > 8;
        if (!narrowed) VELM_FUZZ_CHECK(port.listed_model_number == 0 && port.feature == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    g_file = new velm::fuzz::InputFile("rxm_name.cfg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fill_ports();
    g_file->write(data, size);
    velm_status rc = velm_check_RXM_name_file(g_file->path().c_str(), velm::test::machine_state().ports, nullptr);
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == VELM_ERR_CONF_FILE_FORMAT);
    check_ports();

    fill_ports();
    velm::audit::Findings findings;
    VELM_FUZZ_CHECK(velm_check_RXM_name_file(g_file->path().c_str(), velm::test::machine_state().ports, &findings) == VELM_OK);
    check_ports();
    VELM_FUZZ_CHECK((rc == VELM_OK) == findings.list().empty());
    for (const velm::audit::Finding &finding : findings.list()) VELM_FUZZ_CHECK(finding.file == g_file->path());
    return 0;
}
