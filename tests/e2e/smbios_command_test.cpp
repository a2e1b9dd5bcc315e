// The firmware's slot records as the command reads them: whatever the
// SMBIOS search meets, the command goes on and exits 0.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

// Runs the command once per table row against a fresh fake machine and compares the whole of
// standard output and the exit status. Each row gives the arguments and the exact text expected,
// which the report and sysinfo helpers build from the messages the SMBIOS search should print
// first. The firmware's own table yields a warning, so a row without that warning also shows that
// another source, or none, was read.
struct SmbiosCommandCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const SmbiosCommandCase &c, std::ostream *os) { *os << c.name; }

class SmbiosCommand : public ::testing::TestWithParam<SmbiosCommandCase> {
protected:
    // The firmware's table is abnormal, so reading it shows a line; the
    // diagnostic files sit in the working directory, named relative to it.
    SmbiosCommand() { velm::test::build_smbios_sources_machine(machine); }
    // Built anew for each case, since gtest constructs a fixture per test, so no case sees files
    // another has changed.
    velm::test::FakeMachine machine;
};

TEST_P(SmbiosCommand, GoesOnWhateverTheSearchMeets) {
    const SmbiosCommandCase &c = GetParam();
    // The third argument is the working directory, against which names such as ep.bin and
    // smbios.cfg resolve.
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), c.args, machine.path("work"));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
}

// Expected by the firmware_read case alone; its absence elsewhere is part of what those cases
// check.
const std::string kAbnormal = "SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n";

// The machine has no network interface: the port report is its header and
// legend, the system information its two counts.
std::string report(const std::string &messages) {
    return messages + velm::test::kReportHeader + velm::test::kReportLegend;
}
std::string sysinfo(const std::string &messages, int slots) {
    // Fits 0 or 1 slots: a larger count would still add just the one "Slot 1" line. The name after
    // the colon stays empty because no port sits in the slot.
    return messages + "Onboard_cnt: 0\nSlot_cnt: " + std::to_string(slots) + "\n" + (slots > 0 ? "Slot 1: \n" : "");
}

// Case names become gtest names, so they must be unique and hold only letters, digits and
// underscores. In diag_trace the lengths add up: 0x11 + 8 characters of " Slot 1 " + 2 closing
// zero bytes = 27 (0x1b), the end record takes 4 + 0 + 2 = 6, and 27 + 6 gives the sum 33.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmbiosCommand,
    ::testing::Values(
        SmbiosCommandCase{"firmware_read", {"-a"}, report(kAbnormal)},
        SmbiosCommandCase{"vm_skips_the_firmware", {"-a", "-vm"}, report("")},
        SmbiosCommandCase{"smbios_cfg_replaces_the_firmware", {"-sysinfo", "-smbios_cfg", "smbios.cfg"}, sysinfo("", 1)},
        SmbiosCommandCase{"diag_files", {"-sysinfo", "-diag", "ep.bin", "dmi.bin"}, sysinfo("", 1)},
        SmbiosCommandCase{"diag_before_smbios_cfg",
                          {"-sysinfo", "-smbios_cfg", "missing.cfg", "-diag", "ep.bin", "dmi.bin"}, sysinfo("", 1)},
        SmbiosCommandCase{"diag_entry_point_missing", {"-sysinfo", "-diag", "none.bin", "dmi.bin"},
                          sysinfo("1Can't get none.bin\n", 0)},
        SmbiosCommandCase{"diag_table_missing", {"-sysinfo", "-diag", "ep.bin", "none.bin"}, sysinfo("2Can't get none.bin\n", 0)},
        SmbiosCommandCase{"diag_checksum", {"-a", "-diag", "bad_ep.bin", "dmi.bin"},
                          report("SMBIOS entry point structure intermediate checksum is NOT 0!\n")},
        SmbiosCommandCase{"diag_entry_point_is_no_entry_point", {"-a", "-diag", "dmi.bin", "dmi.bin"},
                          report("Can't find SMBIOS!\n")},
        SmbiosCommandCase{"diag_trace",
                          {"-a", "-diag", "ep.bin", "dmi.bin", "-ML", "2"},
                          "Folder /sys/class/net exist\n"
                          "Folder /sys/devices/pci0000:00 exist\n"
                          "diag\n"
                          "entry_v2\n"
                          "structure table lenght: 33\n"
                          "structure table address: e1000\n"
                          "type 9\nstr_offset 0x11\nj 0x08\nlength 0x1b\n"
                          "type 127\nstr_offset 0x04\nj 0x00\nlength 0x06\n"
                          "sum 33\n"
                          "velm_system_environment_info.eth_smbios_t9_t41_number 1\n"
                          "check head char of ! Slot 1 !\nremove head 1 char !Slot 1 !\n"
                          "check tail char of !Slot 1 !\nremove tail 1 char !Slot 1!\n"
                          "Slot 1\n"
                          "bus 3 dev 0 fun 0\n"
                          "Get all eth device under /sys/class/net\n"
                          "\n\n"  // the closing line breaks of the bus ranking and the segment pass
                          "slot name:           type root port: port count: vid:  did:  cnt:  model name:  \n"
                          "Slot 1               9    03:00.00   0x00                            \n" +
                              velm::test::kReportHeader + "Get all virtual eth device under /sys/class/net\n" +
                              velm::test::kReportLegend}),
    [](const ::testing::TestParamInfo<SmbiosCommandCase> &p) { return std::string(p.param.name); });

}  // namespace
