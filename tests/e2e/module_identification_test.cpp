// Module identification end to end: the scan's module fix-ups, the legacy
// identification, the module-name file and the final models in -sysinfo.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/file_text.h"
#include "harness/fake_i2c.h"
#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::read_file;

using velm::test::kReportHeader;
using velm::test::kReportLegend;
using velm::test::PciCapability;
using velm::test::PciFunctionSpec;
using velm::test::with_module_vendor;

// Modules the catalogue cannot name port by port from their own IDs:
//   eth0        00:14.0  a USB adapter on the chipset's USB controller
//   eth1, eth2  02:00.0  USB interfaces of an RXM-Z338 in Slot 1: root port
//                        00:1c.0, the module's bridge 01:00.0 with its IDs,
//                        a USB controller 02:00.0 with IDs of its own
//   eth3, eth4  03:00.0, 04:00.0  onboard I226 ports (design 0x3043) whose
//                        records LAN1 and LAN2 carry one bypass descriptor
//   eth5-eth8   05:00.x  a four-port 0x1572 in Slot 2, the first function
//                        naming the 1PPS design 0x3031, the others no ID
//   eth9-eth12  06:00.x  the same controller as an A_BYPASS module (RXM-Z333)
//                        in Slot 3
// and the "SMBus I801" adapter i2c-0 on 00:1f.3.
class FixupMachine : public ::testing::Test {
protected:
    FixupMachine() {
        machine.add_loopback();
        PciFunctionSpec smbus = PciFunctionSpec::nic(0x8086, 0xa323, 0x8086, 0x7270, "i801_smbus");
        std::string smbus_dir = machine.add_pci_function("00:1f.3", smbus);
        velm::test::add_i2c_adapter(machine, 0, "SMBus I801 adapter at efa0", smbus_dir);

        machine.add_usb_nic("eth0", "00:14.0", "usb1/1-3/1-3:1.0", 0x0bda, 0x8153, "00:e0:4c:68:00:01");

        PciFunctionSpec module_bridge;
        module_bridge.device = 0x8232;
        module_bridge.header_type = 1;
        module_bridge.driver = "pcieport";
        module_bridge.capabilities = {PciCapability::bridge_subsystem(MODULE_VENDOR_ID, 0x204A)};
        machine.add_pci_function("00:1c.0/01:00.0", module_bridge);
        PciFunctionSpec xhci = PciFunctionSpec::nic(0x1912, 0x0015, 0x1912, 0x0015, "xhci_hcd");
        machine.add_pci_function("00:1c.0/01:00.0/02:00.0", xhci);
        machine.add_usb_nic("eth1", "00:1c.0/01:00.0/02:00.0", "usb3/3-1/3-1:1.0", 0x0bda, 0x8153, "00:e0:4c:38:00:01");
        machine.add_usb_nic("eth2", "00:1c.0/01:00.0/02:00.0", "usb3/3-2/3-2:1.0", 0x0bda, 0x8153, "00:e0:4c:38:00:02");

        PciFunctionSpec i226 = PciFunctionSpec::nic(0x8086, 0x125c, MODULE_VENDOR_ID, 0x3043, "igc");
        machine.add_pci_nic("eth3", "00:1c.2/03:00.0", i226, "00:90:0b:03:00:00");
        machine.add_pci_nic("eth4", "00:1c.3/04:00.0", i226, "00:90:0b:04:00:00");

        for (int fun = 0; fun < 4; ++fun) {
            const std::string f = std::to_string(fun);
            uint16_t pps = fun == 0 ? 0x3031 : 0;
            uint16_t bypass = fun == 0 ? 0x0027 : 0;
            machine.add_pci_nic("eth" + std::to_string(5 + fun), "00:02.0/05:00." + f,
                                PciFunctionSpec::nic(0x8086, 0x1572, MODULE_VENDOR_ID, pps, "i40e"),
                                "00:90:0b:05:00:0" + f);
            machine.add_pci_nic("eth" + std::to_string(9 + fun), "00:03.0/06:00." + f,
                                PciFunctionSpec::nic(0x8086, 0x1572, MODULE_VENDOR_ID, bypass, "i40e"),
                                "00:90:0b:06:00:0" + f);
        }
        slot_file = velm::test::write_slot_override_file(machine, {{41, "LAN1 (H.0.255.255.1)", "03:00.0"},
                                                                   {41, "LAN2 (H.0.255.255.1)", "04:00.0"},
                                                                   {9, "Slot 1", "00:1c.0"},
                                                                   {9, "Slot 2", "00:02.0"},
                                                                   {9, "Slot 3", "00:03.0"}});
    }

    velm::test::CommandResult run(std::vector<std::string> args, const std::string &cwd = "") {
        args.push_back("-smbios_cfg");
        args.push_back(slot_file);
        return velm::test::run_velm(machine.root(), args, cwd);
    }

    velm::test::FakeMachine machine;
    std::string slot_file;
};

// The RXM-Z338 ports sit in Slot 1 with the module's fixed panel name and
// feature; the plain USB adapter sits in no slot. The 0x1572 followers take
// the first function's model: N/A beside the 1PPS port, A_BYPASS with a mark
// on the even functions beside the bypass port. The two onboard bypass ports
// share segment 100.
const std::string kFixupRows = with_module_vendor(
    "eth0            00:14.0(u)  0bda 8153 N/A  N/A   00:e0:4c:68:00:01  N/A                       N/A                          unknown         N/A ID not found \n"
    "eth1            02:00.0(u)  0bda 8153 N/A  N/A   00:e0:4c:38:00:01  Slot 1                    N/A                          N/A             N/A RXM-Z338 \n"
    "eth2            02:00.0(u)  0bda 8153 N/A  N/A   00:e0:4c:38:00:02  Slot 1                    N/A                          N/A             N/A RXM-Z338 \n"
    "eth3            03:00.0     8086 125c 1d5a 3043  00:90:0b:03:00:00  LAN1 (H.0.255.255.1)      LAN1 (H.0.255.255.1) (*)     A_BYPASS_I2C    100 I226_CO \n"
    "eth4            04:00.0     8086 125c 1d5a 3043  00:90:0b:04:00:00  LAN2 (H.0.255.255.1)      LAN2 (H.0.255.255.1) (*)     A_BYPASS_I2C    100 I226_CO \n"
    "eth5            05:00.0     8086 1572 1d5a 3031  00:90:0b:05:00:00  Slot 2                    1 (*)                        1PPS            N/A X710_FI \n"
    "eth6            05:00.1     8086 1572 1d5a 0000  00:90:0b:05:00:01  Slot 2                    2 (*)                        N/A             N/A X710_FI \n"
    "eth7            05:00.2     8086 1572 1d5a 0000  00:90:0b:05:00:02  Slot 2                    3 (*)                        N/A             N/A X710_FI \n"
    "eth8            05:00.3     8086 1572 1d5a 0000  00:90:0b:05:00:03  Slot 2                    4 (*)                        N/A             N/A X710_FI \n"
    "eth9            06:00.0     8086 1572 1d5a 0027  00:90:0b:06:00:00  Slot 3                    1 (*)                        A_BYPASS-C      12  RXM-Z333 \n"
    "eth10           06:00.1     8086 1572 1d5a 0000  00:90:0b:06:00:01  Slot 3                    2 (*)                        A_BYPASS        12  RXM-Z333 \n"
    "eth11           06:00.2     8086 1572 1d5a 0000  00:90:0b:06:00:02  Slot 3                    3 (*)                        A_BYPASS-C      13  RXM-Z333 \n"
    "eth12           06:00.3     8086 1572 1d5a 0000  00:90:0b:06:00:03  Slot 3                    4 (*)                        A_BYPASS        13  RXM-Z333 \n"
);

TEST_F(FixupMachine, ReportShowsTheFixedUpModules) {
    velm::test::CommandResult r = run({"-a"});
    EXPECT_EQ(r.out, kReportHeader + kFixupRows + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

TEST_F(FixupMachine, SysinfoPutsTheRxmZ338InItsSlot) {
    velm::test::CommandResult r = run({"-sysinfo"});
    EXPECT_EQ(r.out,
              "Onboard_cnt: 2\n"
              "Slot_cnt: 3\n"
              "LAN1 (H.0.255.255.1): I226_CO\n"
              "LAN2 (H.0.255.255.1): I226_CO\n"
              "Slot 1: RXM-Z338\n"
              "Slot 2: X710_FI\n"
              "Slot 3: RXM-Z333\n");
    EXPECT_EQ(r.status, 0);
}

// The bypass control file lists the controlling ports: of the two onboard
// ports with one descriptor only the one on bus 3, and the even functions
// of the A_BYPASS module, the spread one included.
TEST_F(FixupMachine, MorskCfgListsOneControllingPortPerDescriptor) {
    velm::test::CommandResult r = run({"-morsk.cfg"}, machine.root());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(machine.path("morsk.cfg")),
              "eth_name: eth3\nSEGMENT: 100\nTYPE: SYS_I2C\nBUS: 0.255.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: eth9\nSEGMENT: 12\nBUS: 06\nDEV: 00\nFUN: 0\n\n"
              "eth_name: eth11\nSEGMENT: 13\nBUS: 06\nDEV: 00\nFUN: 2\n\n"
              "TYPE:PCIE\n\n");
}

// Older modules whose ports report subsystem vendor 0x8086 with device 0, so
// the catalogue names none of them:
//   Slot 1  00:01.0  eight ports of 0x1521, two controllers behind a switch
//   Slot 2  00:02.0  two ports of 0x1521 and two of 0x1522
//   Slot 3  00:03.0  four ports of 0x1521 and two of 0x1522
//   Slot 4  00:1c.0  two ports of 0x1521 that the catalogue names (RXM-Z317)
//   Slot 5  00:04.0 and 80:02.0  two ports of 0x1521 under each of two PCI
//           roots, one record per root
//   MGMT    10:00.0  an onboard record with two ports of 0x1521
class LegacyMachine : public ::testing::Test {
protected:
    LegacyMachine() {
        machine.add_loopback();
        auto port = [this](int index, const std::string &chain, uint16_t device, uint16_t subsystem_vendor,
                           uint16_t subsystem_device, const std::string &host = "pci0000:00") {
            // The MAC address tells bus and function: 00:90:0b:BB:00:FF.
            std::string location = chain.substr(chain.size() - 7);
            std::string mac = "00:90:0b:" + location.substr(0, 2) + ":00:0" + location.substr(6, 1);
            machine.add_pci_nic("eth" + std::to_string(index), chain,
                                PciFunctionSpec::nic(0x8086, device, subsystem_vendor, subsystem_device, "igb"), mac,
                                host);
        };
        for (int fun = 0; fun < 4; ++fun) {
            const std::string f = std::to_string(fun);
            port(fun, "00:01.0/01:00.0/02:01.0/03:00." + f, 0x1521, 0x8086, 0);
            port(4 + fun, "00:01.0/01:00.0/02:02.0/04:00." + f, 0x1521, 0x8086, 0);
            port(12 + fun, "00:03.0/09:00.0/0a:01.0/0b:00." + f, 0x1521, 0x8086, 0);
        }
        for (int fun = 0; fun < 2; ++fun) {
            const std::string f = std::to_string(fun);
            port(8 + fun, "00:02.0/05:00.0/06:01.0/07:00." + f, 0x1521, 0x8086, 0);
            port(10 + fun, "00:02.0/05:00.0/06:02.0/08:00." + f, 0x1522, 0x8086, 0);
            port(16 + fun, "00:03.0/09:00.0/0a:02.0/0c:00." + f, 0x1522, 0x8086, 0);
            port(18 + fun, "00:1c.0/0d:00." + f, 0x1521, MODULE_VENDOR_ID, 0x201A);
            port(20 + fun, "00:04.0/0e:00." + f, 0x1521, 0x8086, 0);
            port(22 + fun, "00:1c.4/10:00." + f, 0x1521, 0x8086, 0);
            port(24 + fun, "80:02.0/81:00." + f, 0x1521, 0x8086, 0, "pci0000:80");
        }
        slot_file = velm::test::write_slot_override_file(machine, {{41, "MGMT", "10:00.0"},
                                                                   {9, "Slot 1", "00:01.0"},
                                                                   {9, "Slot 2", "00:02.0"},
                                                                   {9, "Slot 3", "00:03.0"},
                                                                   {9, "Slot 4", "00:1c.0"},
                                                                   {9, "Slot 5", "00:04.0"},
                                                                   {9, "Slot 5", "80:02.0"}});
        name_file = machine.path("rxm_name.cfg");
    }

    velm::test::CommandResult run(std::vector<std::string> args) {
        args.push_back("-smbios_cfg");
        args.push_back(slot_file);
        return velm::test::run_velm(machine.root(), args);
    }

    velm::test::FakeMachine machine;
    std::string slot_file;
    std::string name_file;
};

// Slot 1 with -legacy: the candidates of eight 0x1521 ports, no feature.
const std::string kSlot1Candidates =
    "eth0            03:00.0     8086 1521 8086 0000  00:90:0b:03:00:00  Slot 1                    1 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth1            03:00.1     8086 1521 8086 0000  00:90:0b:03:00:01  Slot 1                    2 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth2            03:00.2     8086 1521 8086 0000  00:90:0b:03:00:02  Slot 1                    3 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth3            03:00.3     8086 1521 8086 0000  00:90:0b:03:00:03  Slot 1                    4 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth4            04:00.0     8086 1521 8086 0000  00:90:0b:04:00:00  Slot 1                    5 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth5            04:00.1     8086 1521 8086 0000  00:90:0b:04:00:01  Slot 1                    6 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth6            04:00.2     8086 1521 8086 0000  00:90:0b:04:00:02  Slot 1                    7 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
    "eth7            04:00.3     8086 1521 8086 0000  00:90:0b:04:00:03  Slot 1                    8 (*)                        unknown         N/A RXM-Z313/Z316/Z317 \n"
;

// Slot 2 is the hybrid RXM-Z305, whose 0x1522 ports have no bypass; Slot 3
// fits no rule; Slot 4 keeps its catalogue name although two 0x1521 ports
// fit one; Slot 5 is judged on its four ports together, and its numbering
// goes on past the onboard ports between its two halves; MGMT is onboard.
const std::string kOtherSlots = with_module_vendor(
    "eth8            07:00.0     8086 1521 8086 0000  00:90:0b:07:00:00  Slot 2                    1 (*)                        L_BYPASS        8   RXM-Z305 \n"
    "eth9            07:00.1     8086 1521 8086 0000  00:90:0b:07:00:01  Slot 2                    2 (*)                        L_BYPASS        8   RXM-Z305 \n"
    "eth10           08:00.0     8086 1522 8086 0000  00:90:0b:08:00:00  Slot 2                    3 (*)                        N/A             N/A RXM-Z305 \n"
    "eth11           08:00.1     8086 1522 8086 0000  00:90:0b:08:00:01  Slot 2                    4 (*)                        N/A             N/A RXM-Z305 \n"
    "eth12           0b:00.0     8086 1521 8086 0000  00:90:0b:0b:00:00  Slot 3                    1 (*)                        unknown         N/A ID not found \n"
    "eth13           0b:00.1     8086 1521 8086 0000  00:90:0b:0b:00:01  Slot 3                    2 (*)                        unknown         N/A ID not found \n"
    "eth14           0b:00.2     8086 1521 8086 0000  00:90:0b:0b:00:02  Slot 3                    3 (*)                        unknown         N/A ID not found \n"
    "eth15           0b:00.3     8086 1521 8086 0000  00:90:0b:0b:00:03  Slot 3                    4 (*)                        unknown         N/A ID not found \n"
    "eth16           0c:00.0     8086 1522 8086 0000  00:90:0b:0c:00:00  Slot 3                    5 (*)                        unknown         N/A ID not found \n"
    "eth17           0c:00.1     8086 1522 8086 0000  00:90:0b:0c:00:01  Slot 3                    6 (*)                        unknown         N/A ID not found \n"
    "eth18           0d:00.0     8086 1521 1d5a 201a  00:90:0b:0d:00:00  Slot 4                    1 (*)                        A_BYPASS-C      16  RXM-Z317 \n"
    "eth19           0d:00.1     8086 1521 1d5a 201a  00:90:0b:0d:00:01  Slot 4                    2 (*)                        A_BYPASS        16  RXM-Z317 \n"
    "eth20           0e:00.0     8086 1521 8086 0000  00:90:0b:0e:00:00  Slot 5                    1 (*)                        unknown         N/A RXM-Z301/Z309/Z310 \n"
    "eth21           0e:00.1     8086 1521 8086 0000  00:90:0b:0e:00:01  Slot 5                    2 (*)                        unknown         N/A RXM-Z301/Z309/Z310 \n"
    "eth22           10:00.0     8086 1521 8086 0000  00:90:0b:10:00:00  MGMT                      MGMT (*)                     Need cfg        N/A Onboard \n"
    "eth23           10:00.1     8086 1521 8086 0000  00:90:0b:10:00:01  MGMT                      MGMT (*)                     Need cfg        N/A Onboard \n"
    "eth24           81:00.0     8086 1521 8086 0000  00:90:0b:81:00:00  Slot 5                    3 (*)                        unknown         N/A RXM-Z301/Z309/Z310 \n"
    "eth25           81:00.1     8086 1521 8086 0000  00:90:0b:81:00:01  Slot 5                    4 (*)                        unknown         N/A RXM-Z301/Z309/Z310 \n"
);

TEST_F(LegacyMachine, LegacyNamesTheSlotsFromTheirControllers) {
    velm::test::CommandResult r = run({"-a", "-legacy"});
    EXPECT_EQ(r.out, kReportHeader + kSlot1Candidates + kOtherSlots + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

struct NameFileCase {
    const char *name;
    const char *file;
    std::string slot1_rows;
    const char *slot1_model;
};

void PrintTo(const NameFileCase &c, std::ostream *os) { *os << c.name; }

const NameFileCase kNameFileCases[] = {
    // One module named: its feature, and the even functions control the
    // bypass segments of Slot 1 (segments 4 to 7).
    {"one_entry",
     "# modules fitted in this appliance\nRXM-Z316 A_BYPASS\n",
     "eth0            03:00.0     8086 1521 8086 0000  00:90:0b:03:00:00  Slot 1                    1 (*)                        A_BYPASS-C      4   RXM-Z316 \n"
     "eth1            03:00.1     8086 1521 8086 0000  00:90:0b:03:00:01  Slot 1                    2 (*)                        A_BYPASS        4   RXM-Z316 \n"
     "eth2            03:00.2     8086 1521 8086 0000  00:90:0b:03:00:02  Slot 1                    3 (*)                        A_BYPASS-C      5   RXM-Z316 \n"
     "eth3            03:00.3     8086 1521 8086 0000  00:90:0b:03:00:03  Slot 1                    4 (*)                        A_BYPASS        5   RXM-Z316 \n"
     "eth4            04:00.0     8086 1521 8086 0000  00:90:0b:04:00:00  Slot 1                    5 (*)                        A_BYPASS-C      6   RXM-Z316 \n"
     "eth5            04:00.1     8086 1521 8086 0000  00:90:0b:04:00:01  Slot 1                    6 (*)                        A_BYPASS        6   RXM-Z316 \n"
     "eth6            04:00.2     8086 1521 8086 0000  00:90:0b:04:00:02  Slot 1                    7 (*)                        A_BYPASS-C      7   RXM-Z316 \n"
     "eth7            04:00.3     8086 1521 8086 0000  00:90:0b:04:00:03  Slot 1                    8 (*)                        A_BYPASS        7   RXM-Z316 \n",
     "RXM-Z316"},
    // Two modules with different features: both names, no feature.
    {"two_entries",
     "RXM-Z313 L_BYPASS\n\nRXM-Z317   A_BYPASS\n",
     "eth0            03:00.0     8086 1521 8086 0000  00:90:0b:03:00:00  Slot 1                    1 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth1            03:00.1     8086 1521 8086 0000  00:90:0b:03:00:01  Slot 1                    2 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth2            03:00.2     8086 1521 8086 0000  00:90:0b:03:00:02  Slot 1                    3 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth3            03:00.3     8086 1521 8086 0000  00:90:0b:03:00:03  Slot 1                    4 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth4            04:00.0     8086 1521 8086 0000  00:90:0b:04:00:00  Slot 1                    5 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth5            04:00.1     8086 1521 8086 0000  00:90:0b:04:00:01  Slot 1                    6 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth6            04:00.2     8086 1521 8086 0000  00:90:0b:04:00:02  Slot 1                    7 (*)                        unknown         N/A RXM-Z313/Z317 \n"
     "eth7            04:00.3     8086 1521 8086 0000  00:90:0b:04:00:03  Slot 1                    8 (*)                        unknown         N/A RXM-Z313/Z317 \n",
     "RXM-Z313/Z317"},
};

class LegacyNameFile : public LegacyMachine, public ::testing::WithParamInterface<NameFileCase> {};

TEST_P(LegacyNameFile, NarrowsTheCandidatesOfTheMatchingSlots) {
    const NameFileCase &c = GetParam();
    machine.write_file("rxm_name.cfg", c.file);
    velm::test::CommandResult r = run({"-a", "-legacy", "-sys_RXM_cfg", name_file});
    EXPECT_EQ(r.out, kReportHeader + c.slot1_rows + kOtherSlots + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

// -sysinfo shows the final model of every slot: the model of its first port.
TEST_P(LegacyNameFile, SysinfoShowsTheNarrowedModel) {
    const NameFileCase &c = GetParam();
    machine.write_file("rxm_name.cfg", c.file);
    velm::test::CommandResult r = run({"-sysinfo", "-legacy", "-sys_RXM_cfg", name_file});
    EXPECT_EQ(r.out, std::string("Onboard_cnt: 2\nSlot_cnt: 5\nMGMT: Onboard\nMGMT: Onboard\nSlot 1: ") +
                         c.slot1_model +
                         "\nSlot 2: RXM-Z305\nSlot 3: ID not found\nSlot 4: RXM-Z317\nSlot 5: RXM-Z301/Z309/Z310\n");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyNameFile, ::testing::ValuesIn(kNameFileCases),
                         [](const ::testing::TestParamInfo<NameFileCase> &p) { return std::string(p.param.name); });

TEST_F(LegacyMachine, SysinfoShowsTheLegacyNames) {
    velm::test::CommandResult r = run({"-sysinfo", "-legacy"});
    EXPECT_EQ(r.out,
              "Onboard_cnt: 2\n"
              "Slot_cnt: 5\n"
              "MGMT: Onboard\n"
              "MGMT: Onboard\n"
              "Slot 1: RXM-Z313/Z316/Z317\n"
              "Slot 2: RXM-Z305\n"
              "Slot 3: ID not found\n"
              "Slot 4: RXM-Z317\n"
              "Slot 5: RXM-Z301/Z309/Z310\n");
    EXPECT_EQ(r.status, 0);
}

// Without -legacy only the catalogue names a module.
TEST_F(LegacyMachine, SysinfoWithoutLegacyNamesOnlyTheCatalogueModule) {
    velm::test::CommandResult r = run({"-sysinfo"});
    EXPECT_EQ(r.out,
              "Onboard_cnt: 2\n"
              "Slot_cnt: 5\n"
              "MGMT: Onboard\n"
              "MGMT: Onboard\n"
              "Slot 1: ID not found\n"
              "Slot 2: ID not found\n"
              "Slot 3: ID not found\n"
              "Slot 4: RXM-Z317\n"
              "Slot 5: ID not found\n");
    EXPECT_EQ(r.status, 0);
}

struct NameFileError {
    const char *name;
    const char *file;      // nullptr: no file at all
    std::string message;   // "%s" stands for the file's path
    int status;
};

void PrintTo(const NameFileError &c, std::ostream *os) { *os << c.name; }

const std::string kFormatError = "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n";

const NameFileError kNameFileErrors[] = {
    // A tab does not separate the fields; lines are counted from 1, the comment included.
    {"tab_separator", "# fitted\nRXM-Z316\tA_BYPASS\n", "can't find feature for RXM in %s file line 2\n" + kFormatError,
     129},
    {"one_pps", "RXM-Z316 1PPS\n", "Not supported feature for RXM in %s line 1\n" + kFormatError, 129},
    {"lower_case_word", "\nRXM-Z316 a_bypass\n", "Not supported feature for RXM in %s line 2\n" + kFormatError, 129},
    {"empty_file", "", "Can't find RXM NAME in %s\n" + kFormatError, 129},
    {"missing_file", nullptr, "Error: Open file %s failed.\nError: VELM_ERR_OPEN_FILE (0x80)\n", 128},
};

class LegacyNameFileError : public LegacyMachine, public ::testing::WithParamInterface<NameFileError> {};

// The report is not printed: the library does not open.
TEST_P(LegacyNameFileError, FailsWithItsMessage) {
    const NameFileError &c = GetParam();
    if (c.file != nullptr) machine.write_file("rxm_name.cfg", c.file);
    velm::test::CommandResult r = run({"-a", "-legacy", "-sys_RXM_cfg", name_file});
    std::string expected = c.message;
    expected.replace(expected.find("%s"), 2, name_file);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyNameFileError, ::testing::ValuesIn(kNameFileErrors),
                         [](const ::testing::TestParamInfo<NameFileError> &p) { return std::string(p.param.name); });

// The module-name file is refused before anything is read without -legacy.
TEST_F(LegacyMachine, NameFileWithoutLegacyIsRefused) {
    machine.write_file("rxm_name.cfg", "RXM-Z316 A_BYPASS\n");
    velm::test::CommandResult r = run({"-a", "-sys_RXM_cfg", name_file});
    EXPECT_EQ(r.out,
              "NO -legacy command found!\n-sys_RXM_cfg should be used only after -legacy command.\n"
              "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n");
    EXPECT_EQ(r.status, 147);
}

}  // namespace
