// The platform configuration file (-config) through velm_open, both passes:
// the slot pass before the port scan and the port pass after it, over a
// small appliance (tests/harness/sample_machines.h) whose Slot 2 holds a
// PCIe switch with a NIC behind each of two downstream ports. The reports
// follow an open that succeeds, so every configured name is printed.
//
// Then the same open as the audit (velm -check) runs it, which no content
// of the file may stop: every fault a finding at a line of the file, and
// the audit over what is left.
//
// Input: the file. Its length's lowest bit sets -F, so both ways of a
// feature that disagrees with the catalogue are taken.

#include <algorithm>
#include <cstring>

#include "harness/reset_state.h"
#include "audit/audit.h"
#include "audit/audit_open.h"
#include "harness/fake_pcie_switch.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "modules/module_vendor.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

velm::fuzz::InputFile *g_file;
std::string *g_slot_file;

void build_machine() {
    using namespace velm::test;
    FakeMachine &machine = velm::fuzz::machine();
    build_appliance(machine);
    FakePcieSwitch sw = add_pcie_switch(machine, "00:1d.0", 0x06, {1, 2});
    PciFunctionSpec poe = PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x2016, "igb");
    machine.add_pci_nic("eth7", sw.downstream[0] + "/08:00.0", poe, "00:90:0b:00:00:07");
    machine.add_pci_nic("eth8", sw.downstream[1] + "/09:00.0", poe, "00:90:0b:00:00:08");
    g_slot_file = new std::string(write_slot_override_file(machine, appliance_slots()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    build_machine();
    g_file = new velm::fuzz::InputFile("velm.cfg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_file->write(data, size);
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, *g_slot_file);
    g_config_flag = 1;
    velm::text::copy_text(g_config_file_name, g_file->path());
    g_force_flag = static_cast<int32_t>(size % 2);

    velm_status rc = velm_open();
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == VELM_ERR_CONF_FILE_FORMAT);
    VELM_FUZZ_CHECK((g_velm_init == 0) == (rc == VELM_OK));
    velm::fuzz::check_slot_table();
    velm::fuzz::check_port_table();
    if (rc == VELM_OK) {
        VELM_FUZZ_CHECK(velm_print_scan_result(nullptr, nullptr, nullptr) == VELM_OK);
        VELM_FUZZ_CHECK(velm_fprint_scan_result("/dev/null") == VELM_OK);
        VELM_FUZZ_CHECK(velm_print_system_info() == VELM_OK);
        VELM_FUZZ_CHECK(velm_close() == VELM_OK);
    }

    velm::audit::Findings findings;
    VELM_FUZZ_CHECK(velm::audit::open_for_audit(findings) == VELM_OK);
    // The line reader counts a line of more than 1023 bytes once per piece,
    // and the line past the last where a fault is found at the file's end.
    int64_t lines = std::count(data, data + size, '\n') + static_cast<int64_t>(size / 1023) + 2;
    for (const velm::audit::Finding &finding : findings.list()) {
        VELM_FUZZ_CHECK(finding.severity == velm::audit::Severity::error);
        VELM_FUZZ_CHECK(finding.file == g_file->path());
        VELM_FUZZ_CHECK(finding.line >= 0 && finding.line <= lines);
    }
    VELM_FUZZ_CHECK(rc != VELM_OK || findings.list().empty());
    velm::fuzz::check_slot_table();
    velm::fuzz::check_port_table();
    velm::audit::audit_tables(velm::test::machine_state(), findings);
    VELM_FUZZ_CHECK(velm_close() == VELM_OK);
    return 0;
}
