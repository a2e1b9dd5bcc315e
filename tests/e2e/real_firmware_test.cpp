// Real firmware tables (testdata/real-dmi, copied from real machines) read
// with -diag over fake machines whose ports sit where the records say, or
// where the bytes of a broken record would have put them: -sysinfo, -a and
// -check as a user reads them, in expected/real-dmi/FOLDER/.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "modules/module_vendor.h"

#ifndef VELM_E2E_EXPECTED_DIR
#error "VELM_E2E_EXPECTED_DIR must name tests/e2e/expected"
#endif

namespace {

using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;

const std::string kTables = std::string(VELM_E2E_EXPECTED_DIR) + "/../testdata/real-dmi/";

struct RealTableCase {
    const char *folder;
    std::function<void(FakeMachine &)> build;
    int check_status;
};

void PrintTo(const RealTableCase &c, std::ostream *os) { *os << c.folder; }

class RealTable : public ::testing::TestWithParam<RealTableCase> {};

TEST_P(RealTable, ReadsAsAUserShouldReadIt) {
    const RealTableCase &c = GetParam();
    FakeMachine machine;
    machine.add_loopback();
    c.build(machine);
    const std::string folder = kTables + c.folder;
    auto run = [&](const char *operation) {
        return velm::test::run_velm(machine.root(),
                                    {operation, "-diag", folder + "/smbios_entry_point", folder + "/DMI"});
    };

    const std::string expected = std::string("real-dmi/") + c.folder + "/";
    for (const char *operation : {"-sysinfo", "-a"}) {
        velm::test::CommandResult r = run(operation);
        EXPECT_EQ(r.out, velm::test::with_module_vendor(velm::test::expected_file(expected + (operation + 1) + ".txt")))
            << operation;
        EXPECT_EQ(r.status, 0) << operation;
    }
    velm::test::CommandResult check = run("-check");
    EXPECT_EQ(check.out, velm::test::with_module_vendor(velm::test::expected_file(expected + "check.txt")));
    EXPECT_EQ(check.status, c.check_status);
}

PciFunctionSpec module_port() { return PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201D, "igb"); }
PciFunctionSpec onboard_port() { return PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x301C, "igb"); }
PciFunctionSpec foreign_port(uint16_t vendor, uint16_t device) {
    return PciFunctionSpec::nic(vendor, device, vendor, 1);
}

// A device the firmware describes, and what the kernel made of its type 41 record.
void onboard_function(FakeMachine &m, const char *chain, const char *label, const char *index) {
    std::string dir = m.add_pci_function(chain, foreign_port(0x8086, 0x1234));
    if (label != nullptr) m.write_file(dir + "/label", std::string(label) + "\n");
    if (index != nullptr) m.write_file(dir + "/index", std::string(index) + "\n");
}

void nic_with_label(FakeMachine &m, const char *name, const char *chain, const PciFunctionSpec &spec, const char *mac,
                    const char *label, const char *index) {
    std::string dir = m.add_pci_nic(name, chain, spec, mac);
    m.write_file(dir + "/label", std::string(label) + "\n");
    m.write_file(dir + "/index", std::string(index) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RealTable,
    ::testing::Values(
        // Records of 0Dh bytes: "I " of "PCI Slot 1" read as bus and
        // device/function put every slot at 49:04.0, so eth0 (bus 49, pass 0)
        // and eth1 (bus 4a, the bus after it, pass 1) were in "PCI Slot 1".
        RealTableCase{"raw-pydmidecode-ProLiant-DL385-G1.0",
                      [](FakeMachine &m) {
                          m.add_pci_nic("eth0", "00:02.0/49:00.0", module_port(), "00:11:0a:00:00:01");
                          m.add_pci_nic("eth1", "00:03.0/4a:00.0", module_port(), "00:11:0a:00:00:02");
                      },
                      1},
        // "OT" of "SLOT1  " made 4f:0a.4 of every slot: eth0 on bus 4f was in SLOT1.
        RealTableCase{
            "raw-pydmidecode-DellPrecisionWorkStation-490",
            [](FakeMachine &m) { m.add_pci_nic("eth0", "00:1c.0/4f:00.0", module_port(), "00:14:22:00:00:01"); }, 1},
        // Two short records "PCI" ("I\0": 49:00.0), the second joined to the first.
        RealTableCase{
            "raw-uroot-Gigabyte-GA-MA74GMT-S2",
            [](FakeMachine &m) { m.add_pci_nic("eth0", "00:02.0/49:00.0", module_port(), "00:1d:7d:00:00:01"); }, 1},
        // Leading blanks, a record whose function does not exist, and one the
        // kernel did not take.
        RealTableCase{"raw-boardid-DMI-upboard",
                      [](FakeMachine &m) {
                          nic_with_label(m, "eth0", "00:19.0", onboard_port(), "00:07:32:00:00:01", " Onboard LAN",
                                         "1");
                          m.add_pci_nic("eth1", "00:1c.3/01:00.0", module_port(), "00:07:32:00:00:02");
                          m.add_pci_nic("eth2", "00:1c.3/01:00.1", module_port(), "00:07:32:00:00:03");
                          m.add_pci_function("00:01.0");
                          for (const char *port : {"00:1c.4", "00:1c.5", "00:1c.6"}) m.add_pci_function(port);
                          // The kernel did not take the video record.
                          onboard_function(m, "00:02.0", nullptr, nullptr);
                      },
                      1},
        // "Not available" addresses (ffff:ff:1f.7): eth1 on bus ff was in "UIO
        // PCIE"; PCIE4 says ffff:03:00.0, and eth0 at 03:00.0 was in it.
        RealTableCase{"raw-gosmbios-SuperMicro-Quad-Opteron",
                      [](FakeMachine &m) {
                          m.add_pci_nic("eth0", "00:02.0/03:00.0", module_port(), "00:30:48:00:00:01");
                          m.add_pci_nic("eth1", "00:03.0/ff:00.0", module_port(), "00:30:48:00:00:02");
                      },
                      1},
        // Ordinary records: only notes, exit status 0.
        RealTableCase{"raw-uroot-SuperMicro-X9DBL",
                      [](FakeMachine &m) {
                          m.add_pci_function("00:00.0");
                          nic_with_label(m, "eth0", "00:1c.0/05:00.0", foreign_port(0x8086, 0x10d3),
                                         "00:25:90:00:00:01", " Intel 82574L Ethernet 1", "1");
                          nic_with_label(m, "eth1", "00:1c.4/06:00.0", foreign_port(0x8086, 0x10d3),
                                         "00:25:90:00:00:02", " Intel 82574L Ethernet 2", "2");
                          m.add_pci_nic("eth2", "00:03.0/03:00.0", module_port(), "00:25:90:00:00:03");
                          m.add_pci_nic("eth3", "00:03.0/03:00.1", module_port(), "00:25:90:00:00:04");
                          onboard_function(m, "00:1e.0/07:01.0", " Matrox VGA", "1");
                      },
                      0},
        // Records claiming more peer groups than they hold, names without
        // letters; eth1 on bus 02 sits in ".." as before.
        RealTableCase{"txt-Desktop-ASUSTek-Computer-PRIME-B360M-A-037A8D",
                      [](FakeMachine &m) {
                          m.add_pci_nic("eth0", "00:1f.6", foreign_port(0x8086, 0x15bc), "2c:fd:a1:00:00:01");
                          m.add_pci_nic("eth1", "00:1c.0/02:00.0", module_port(), "2c:fd:a1:00:00:02");
                          const char *other = "Onboard - Other";
                          onboard_function(m, "00:00.0", other, "1");
                          onboard_function(m, "00:02.0", "Onboard - Video", "1");
                          onboard_function(m, "00:14.0", other, "2");
                          onboard_function(m, "00:14.2", other, "3");
                          onboard_function(m, "00:16.0", other, "4");
                          onboard_function(m, "00:17.0", "Onboard - SATA", "1");
                          onboard_function(m, "00:1f.0", other, "5");
                          onboard_function(m, "00:1f.3", "Onboard - Sound", "1");
                          onboard_function(m, "00:1f.4", other, "6");
                          onboard_function(m, "00:1f.5", other, "7");
                      },
                      1},
        // J98 is in segment 0200, the Realtek record in segment 0, both at
        // 00:01.3: eth0 below 0000:00:01.3 was in J98, and is now the Realtek
        // port; eth1 below 0200:00:01.3 stays in J98, without a PCI address.
        RealTableCase{"txt-Desktop-AZW-GTR-852E2D",
                      [](FakeMachine &m) {
                          m.add_pci_nic("eth0", "00:01.3/01:00.0", foreign_port(0x10ec, 0x8168), "7c:83:34:00:00:01");
                          m.add_pci_nic("eth1", "00:01.3/01:00.0", module_port(), "7c:83:34:00:00:02", "pci0200:00");
                          m.add_pci_function("00:01.2", {}, "pci0200:00");
                          for (const char *port : {"00:01.1", "00:02.2", "00:02.4"}) m.add_pci_function(port);
                          onboard_function(m, "00:08.1/c7:00.6", "Realtek ALC256", "1");
                      },
                      0},
        // Every slot and the NIC at 00:00.0: both ports in the first slot.
        RealTableCase{"txt-Desktop-Fujitsu-ESPRIMO-P720-0940F1",
                      [](FakeMachine &m) {
                          // The kernel labels 00:00.0 after the first record there.
                          onboard_function(m, "00:00.0", " PCH Q85", "1");
                          m.add_pci_nic("eth0", "00:19.0", foreign_port(0x8086, 0x153b), "90:1b:0e:00:00:01");
                          m.add_pci_nic("eth1", "00:1c.0/01:00.0", module_port(), "90:1b:0e:00:00:02");
                      },
                      1}),
    [](const ::testing::TestParamInfo<RealTableCase> &p) {
        std::string name = p.param.folder;
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
