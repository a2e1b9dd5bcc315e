// LAN bypass as the command shows it: descriptors in slot names resolved
// against the machine's I2C adapters, segment numbers in the report, and
// morsk.cfg written into the working directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness/file_text.h"
#include "harness/fake_i2c.h"
#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::read_file;

using velm::test::FakeMachine;
using velm::test::kReportHeader;
using velm::test::kReportLegend;
using velm::test::PciFunctionSpec;
using velm::test::SlotRecord;
using velm::test::with_module_vendor;

// Catalogue designs: a PCIe-controlled bypass module (A_BYPASS), an
// I2C-controlled one (A_BYPASS_I2C) and an onboard LAN design with an
// I2C-controlled bypass.
const PciFunctionSpec kPcieBypassModule = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
const PciFunctionSpec kI2cBypassModule = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x205D, "igb");
const PciFunctionSpec kI2cBypassOnboard = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x3033, "igb");

const std::string kCannotAccessAdapters = "Error: Cannot access /sys/class/i2c-adapter\n";
const std::string kOpenDirError = "Error: VELM_ERR_OPEN_DIR (0x98)\n";
const std::string kOpenFileError = "Error: VELM_ERR_OPEN_FILE (0x80)\n";
const std::string kClosingLine = "TYPE:PCIE\n\n";
// Printed after morsk.cfg is written, before the ports without a segment.
const std::string kUnnumberedWarning =
    "Warning! These segments can't be assigned seg number automatically!\n"
    "Please add these segments into morsk.cfg manually!\n"
    "Or you can add -morsk.cfg -F command, and this command will assign those segments from segment number 200!\n";

// A machine whose command runs in its directory "work", where morsk.cfg goes.
class BypassMachine : public ::testing::Test {
protected:
    BypassMachine() {
        machine.add_loopback();
        machine.make_dir("work");
    }

    // A port at the last function of `chain`; its MAC address spells its location.
    void port(const std::string &name, const std::string &chain, const PciFunctionSpec &spec) {
        std::string location = chain.substr(chain.size() - 7);  // "bb:dd.f"
        std::string mac = "00:90:0b:" + location.substr(0, 2) + ":" + location.substr(3, 2) + ":0" + location.substr(6);
        machine.add_pci_nic(name, chain, spec, mac);
    }

    std::string smbus_controller() { return machine.add_pci_function("00:1f.4"); }

    velm::test::CommandResult run(std::vector<std::string> args) {
        return velm::test::run_velm(machine.root(), args, machine.path("work"));
    }
    velm::test::CommandResult run_with_slots(const std::vector<SlotRecord> &slots, std::vector<std::string> args) {
        args.push_back("-smbios_cfg");
        args.push_back(velm::test::write_slot_override_file(machine, slots));
        return run(args);
    }

    std::string morsk_cfg() const { return read_file(machine.path("work/morsk.cfg")); }

    std::vector<std::string> work_entries() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(machine.path("work"))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    FakeMachine machine;
};

// --- Descriptors and the I2C adapters -------------------------------------

// Onboard ports with host-bus descriptors, a module whose BMC drives its
// bypass, a module on the host bus and a PCIe-controlled module. The root
// adapter is "SMBus I801" at i2c-N; a DesignWare adapter, which would only
// be taken without it, is i2c-1. The BMC module's firmware numbers name a
// switch channel that Linux happens to expose too (i2c-9).
class HostAndBmcBypass : public BypassMachine, public ::testing::WithParamInterface<int> {
protected:
    HostAndBmcBypass() {
        // append, not "b" + std::to_string(f): GCC 12 takes that for an
        // overlapping copy once inlined at -O2 (a false -Wrestrict).
        for (int f = 0; f < 4; ++f) {
            port(std::string("b").append(std::to_string(f)), "00:02.0/02:00." + std::to_string(f), kI2cBypassModule);
        }
        for (int f = 0; f < 4; ++f) {
            port("lan" + std::to_string(f + 1), "00:1c.0/04:00." + std::to_string(f), kI2cBypassOnboard);
        }
        port("h0", "00:05.0/05:00.0", kI2cBypassModule);
        port("h1", "00:05.0/05:00.1", kI2cBypassModule);
        port("c0", "00:03.0/3a:00.0", kPcieBypassModule);
        port("c1", "00:03.0/3a:00.1", kPcieBypassModule);

        std::string controller = smbus_controller();
        velm::test::add_i2c_adapter(machine, GetParam(), "SMBus I801 adapter at efa0", controller);
        velm::test::add_i2c_adapter(machine, 1, "Synopsys DesignWare I2C adapter", machine.add_pci_function("00:15.0"));
        std::string other = velm::test::add_i2c_adapter(machine, 3, "BMC link", machine.add_pci_function("00:15.1"));
        velm::test::add_i2c_mux_channel(machine, 9, 3, other, 1);
    }

    const std::vector<SlotRecord> slots = {{9, "Slot 2 (B.3.1.255)", "00:02.0"}, {9, "Slot 3", "00:03.0"},
                                           {41, "LAN1 (H.0.255.255.1)", "04:00.0"},
                                           {41, "LAN2 (H.0.255.255.1)", "04:00.1"},
                                           {41, "LAN3 (H.0.255.255.2)", "04:00.2"},
                                           {41, "LAN4 (H.0.255.255.2)", "04:00.3"},
                                           {9, "Slot 5 (H.0.255.255)", "00:05.0"}};
};

// Even functions stand for their segment. BMC records keep the firmware's
// numbers; host-bus records name the adapter Linux gave the root bus.
// Slot records give MCU segment 1 to functions 0 and 1, 2 to 2 and 3;
// onboard records carry their own.
TEST_P(HostAndBmcBypass, MorskCfgNamesTheRootAdapterLinuxUses) {
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    std::string root = std::to_string(GetParam());
    EXPECT_EQ(morsk_cfg(),
              "eth_name: b0\nSEGMENT: 8\nTYPE: BMC.0.IPMI\nBUS: 3.1.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: b2\nSEGMENT: 9\nTYPE: BMC.0.IPMI\nBUS: 3.1.255\nMCU_SEGMENT: 2\n\n"
              "eth_name: lan1\nSEGMENT: 100\nTYPE: SYS_I2C\nBUS: " + root + ".255.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: lan3\nSEGMENT: 101\nTYPE: SYS_I2C\nBUS: " + root + ".255.255\nMCU_SEGMENT: 2\n\n"
              "eth_name: h0\nSEGMENT: 20\nTYPE: SYS_I2C\nBUS: " + root + ".255.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: c0\nSEGMENT: 12\nBUS: 3a\nDEV: 00\nFUN: 0\n\n" +
                  kClosingLine);
}

INSTANTIATE_TEST_SUITE_P(RootAdapter, HostAndBmcBypass, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int> &p) { return "i2c_" + std::to_string(p.param); });

// Switch channels that Linux registers as adapters of their own fold into
// the bus: channel 2 of the switch on i2c-0 is i2c-9, and channel 5 of a
// switch behind it is i2c-14. A switch Linux does not expose keeps its
// channel for the control tool to drive.
TEST_F(BypassMachine, ExposedSwitchChannelsFoldIntoTheBus) {
    for (int f = 0; f < 4; ++f) port("lan" + std::to_string(f + 1), "00:1c.0/04:00." + std::to_string(f), kI2cBypassOnboard);
    port("lan5", "00:1d.0/06:00.0", kI2cBypassOnboard);
    port("lan6", "00:1d.0/06:00.1", kI2cBypassOnboard);
    std::string smbus = velm::test::add_i2c_adapter(machine, 0, "SMBus I801 adapter at efa0", smbus_controller());
    std::string channel = velm::test::add_i2c_mux_channel(machine, 9, 0, smbus, 2);
    velm::test::add_i2c_mux_channel(machine, 14, 9, channel, 5);

    velm::test::CommandResult r = run_with_slots({{41, "LAN1 (H.0.2.255.1)", "04:00.0"},
                                                  {41, "LAN2 (H.0.2.255.1)", "04:00.1"},
                                                  {41, "LAN3 (H.0.2.5.2)", "04:00.2"},
                                                  {41, "LAN4 (H.0.2.5.2)", "04:00.3"},
                                                  {41, "LAN5 (H.0.3.255.3)", "06:00.0"},
                                                  {41, "LAN6 (H.0.3.255.3)", "06:00.1"}},
                                                 {"-morsk.cfg"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(),
              "eth_name: lan1\nSEGMENT: 100\nTYPE: SYS_I2C\nBUS: 9.255.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: lan3\nSEGMENT: 101\nTYPE: SYS_I2C\nBUS: 14.255.255\nMCU_SEGMENT: 2\n\n"
              "eth_name: lan5\nSEGMENT: 102\nTYPE: SYS_I2C\nBUS: 0.3.255\nMCU_SEGMENT: 3\n\n" +
                  kClosingLine);
}

// A host-bus descriptor needs the adapter list; without it the open fails.
TEST_F(BypassMachine, WithoutTheAdapterDirectoryTheOpenFails) {
    port("lan1", "00:1c.0/04:00.0", kI2cBypassOnboard);
    velm::test::CommandResult r = run_with_slots({{41, "LAN1 (H.0.255.255.1)", "04:00.0"}}, {"-a"});
    EXPECT_EQ(r.out, kCannotAccessAdapters + kOpenDirError);
    EXPECT_EQ(r.status, 152);
}

struct DescriptorCase {
    const char *name;
    int type;
    const char *slot_name;
    int function;
    std::string message;  // printed during the open; empty for none
};

void PrintTo(const DescriptorCase &c, std::ostream *os) { *os << c.name; }

// One I2C-controlled bypass port whose descriptor is faulty, absent or not
// read. The machine has no adapter directory, so a descriptor that got as
// far as the adapter lookup would end the run with 0x98.
class FaultyDescriptor : public BypassMachine, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(FaultyDescriptor, IsReportedAndThePortControlsNoSegment) {
    const DescriptorCase &c = GetParam();
    std::string function = std::to_string(c.function);
    if (c.type == 41) {
        port("eth0", "00:1c.0/04:00." + function, kI2cBypassOnboard);
    } else {
        port("eth0", "00:03.0/03:00." + function, kI2cBypassModule);
    }
    std::string location = c.type == 41 ? "04:00." + function : "00:03.0";
    machine.write_file("work/morsk.cfg", "eth_name: old\nSEGMENT: 1\n\n" + kClosingLine);

    velm::test::CommandResult r = run_with_slots({{c.type, c.slot_name, location}}, {"-morsk.cfg"});
    std::string expected = c.message.empty() ? "" : c.message + " String: " + c.slot_name + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), kClosingLine);
}

const std::string kWrongType = "SMBIOS data wrong format. (H/B area)";
const std::string kWrongBus = "SMBIOS data wrong format. (BUS)";
const std::string kWrongMcuSegment = "SMBIOS data wrong format. (MCU_SEGMENT)";

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyDescriptor,
    ::testing::Values(DescriptorCase{"note_instead_of_descriptor", 9, "Slot 3 (x8)", 0, kWrongType},
                      DescriptorCase{"lower_case_type", 9, "Slot 3 (h.0.255.255)", 0, kWrongType},
                      DescriptorCase{"bus_above_255", 9, "Slot 3 (H.256.255.255)", 0, kWrongBus},
                      DescriptorCase{"bus_missing", 9, "Slot 3 (H.", 0, kWrongBus},
                      DescriptorCase{"first_switch_channel_8", 9, "Slot 3 (H.0.8.255)", 0, kWrongBus},
                      DescriptorCase{"second_switch_negative", 9, "Slot 3 (B.3.1.-1)", 0, kWrongBus},
                      DescriptorCase{"second_switch_missing", 9, "Slot 3 (B.3.1)", 0, kWrongBus},
                      DescriptorCase{"mcu_segment_5", 41, "LAN1 (H.0.255.255.5)", 0, kWrongMcuSegment},
                      DescriptorCase{"mcu_segment_0", 41, "LAN1 (H.0.255.255.0)", 0, kWrongMcuSegment},
                      DescriptorCase{"mcu_segment_missing", 41, "LAN1 (H.0.255.255)", 0, kWrongMcuSegment},
                      DescriptorCase{"no_descriptor", 9, "Slot 3", 0, ""},
                      DescriptorCase{"odd_function_not_read", 9, "Slot 3 (x8)", 1, ""},
                      DescriptorCase{"odd_onboard_function_not_read", 41, "LAN2 (H.0.255.255.1)", 1, ""}),
    [](const ::testing::TestParamInfo<DescriptorCase> &p) { return std::string(p.param.name); });

// A faulty port is still listed, after the message.
TEST_F(BypassMachine, APortWithAFaultyDescriptorIsListed) {
    port("eth0", "00:03.0/03:00.0", kI2cBypassModule);
    velm::test::CommandResult r = run_with_slots({{9, "Slot 3 (x8)", "00:03.0"}}, {"-a"});
    EXPECT_EQ(r.out, "SMBIOS data wrong format. (H/B area) String: Slot 3 (x8)\n" + kReportHeader +
                         with_module_vendor("eth0            03:00.0     8086 1521 1d5a 205d  00:90:0b:03:00:00  "
                                            "Slot 3 (x8)               1 (*)                        A_BYPASS_I2C    "
                                            "12  RXM-Z311 \n") +
                         kReportLegend);
    EXPECT_EQ(r.status, 0);
}

// --- Segment numbers -------------------------------------------------------

// Slot records from the firmware (one of them without a designation),
// onboard records on either side of the slots.
class SegmentMachine : public BypassMachine {
protected:
    SegmentMachine() {
        auto two = [this](const std::string &prefix, const std::string &root_port, const std::string &bus,
                          const PciFunctionSpec &spec) {
            port(prefix + "a", root_port + "/" + bus + ":00.0", spec);
            port(prefix + "b", root_port + "/" + bus + ":00.1", spec);
        };
        two("p1", "00:01.0", "01", kPcieBypassModule);
        for (int f = 0; f < 4; ++f) port(std::string("s2") + "abcd"[f], "00:02.0/02:00." + std::to_string(f), kPcieBypassModule);
        two("s3", "00:03.0", "03", kPcieBypassModule);
        port("lan1", "00:1c.0/04:00.0", kI2cBypassOnboard);
        port("lan2", "00:1c.0/04:00.1", kI2cBypassOnboard);
        two("e5", "00:05.0", "05", kPcieBypassModule);
        two("s10", "00:06.0", "06", kPcieBypassModule);
        port("sa", "00:07.0/07:00.0", kPcieBypassModule);
        port("lan3", "00:1d.0/08:00.0", kI2cBypassOnboard);
        port("lan4", "00:1d.0/08:00.1", kI2cBypassOnboard);

        velm::test::SmbiosStructure unnamed = velm::test::system_slot("unused", 0, 5, 0);
        unnamed.formatted[4] = 0;  // no designation string
        unnamed.strings.clear();
        velm::test::place_in_sysfs(
            machine, velm::test::EntryForm::v3,
            velm::test::smbios_table({velm::test::system_slot("Slot 1 (B.3.1.255)", 0, 1, 0),
                                      velm::test::system_slot("Slot 2", 0, 2, 0), velm::test::system_slot("Slot 3", 0, 3, 0),
                                      velm::test::onboard_device("LAN1", 4, 0, 0),
                                      velm::test::onboard_device("LAN2", 4, 0, 1), unnamed,
                                      velm::test::system_slot("Slot 10", 0, 6, 0),
                                      velm::test::system_slot("Slot A", 0, 7, 0),
                                      velm::test::onboard_device("LAN3", 8, 0, 0),
                                      velm::test::onboard_device("LAN4", 8, 0, 1), velm::test::end_of_table()}));
    }
};

// Slot number x 4 + position in the slot / 2; a descriptor after the name
// is no part of the number; a name without a trailing number, or none at
// all, gives no segment. Onboard ports count 100 up across all of them.
const std::string kSegmentRows =
    "p1a             01:00.0     8086 1521 1d5a 201a  00:90:0b:01:00:00  Slot 1 (B.3.1.255)        1 (*)                        A_BYPASS-C      4   RXM-Z317 \n"
    "p1b             01:00.1     8086 1521 1d5a 201a  00:90:0b:01:00:01  Slot 1 (B.3.1.255)        2 (*)                        A_BYPASS        4   RXM-Z317 \n"
    "s2a             02:00.0     8086 1521 1d5a 201a  00:90:0b:02:00:00  Slot 2                    1 (*)                        A_BYPASS-C      8   RXM-Z317 \n"
    "s2b             02:00.1     8086 1521 1d5a 201a  00:90:0b:02:00:01  Slot 2                    2 (*)                        A_BYPASS        8   RXM-Z317 \n"
    "s2c             02:00.2     8086 1521 1d5a 201a  00:90:0b:02:00:02  Slot 2                    3 (*)                        A_BYPASS-C      9   RXM-Z317 \n"
    "s2d             02:00.3     8086 1521 1d5a 201a  00:90:0b:02:00:03  Slot 2                    4 (*)                        A_BYPASS        9   RXM-Z317 \n"
    "s3a             03:00.0     8086 1521 1d5a 201a  00:90:0b:03:00:00  Slot 3                    1 (*)                        A_BYPASS-C      12  RXM-Z317 \n"
    "s3b             03:00.1     8086 1521 1d5a 201a  00:90:0b:03:00:01  Slot 3                    2 (*)                        A_BYPASS        12  RXM-Z317 \n"
    "lan1            04:00.0     8086 1521 1d5a 3033  00:90:0b:04:00:00  LAN1                      LAN1 (*)                     A_BYPASS_I2C    100 WX1860A4_CO \n"
    "lan2            04:00.1     8086 1521 1d5a 3033  00:90:0b:04:00:01  LAN2                      LAN2 (*)                     A_BYPASS_I2C    100 WX1860A4_CO \n"
    "e5a             05:00.0     8086 1521 1d5a 201a  00:90:0b:05:00:00  (!!)                      N/A                          A_BYPASS-C      (?) RXM-Z317 \n"
    "e5b             05:00.1     8086 1521 1d5a 201a  00:90:0b:05:00:01  (!!)                      N/A                          A_BYPASS        (?) RXM-Z317 \n"
    "s10a            06:00.0     8086 1521 1d5a 201a  00:90:0b:06:00:00  Slot 10                   1 (*)                        A_BYPASS-C      40  RXM-Z317 \n"
    "s10b            06:00.1     8086 1521 1d5a 201a  00:90:0b:06:00:01  Slot 10                   2 (*)                        A_BYPASS        40  RXM-Z317 \n"
    "sa              07:00.0     8086 1521 1d5a 201a  00:90:0b:07:00:00  Slot A                    1 (*)                        A_BYPASS-C      (?) RXM-Z317 \n"
    "lan3            08:00.0     8086 1521 1d5a 3033  00:90:0b:08:00:00  LAN3                      LAN3 (*)                     A_BYPASS_I2C    101 WX1860A4_CO \n"
    "lan4            08:00.1     8086 1521 1d5a 3033  00:90:0b:08:00:01  LAN4                      LAN4 (*)                     A_BYPASS_I2C    101 WX1860A4_CO \n";

TEST_F(SegmentMachine, ReportShowsEachPortsSegment) {
    velm::test::CommandResult r = run({"-a"});
    EXPECT_EQ(r.out, kReportHeader + with_module_vendor(kSegmentRows) + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

// --- morsk.cfg -----------------------------------------------------------------

// Two PCIe-controlled modules, one in a slot with a number (Slot 3) and one
// with no slot record behind a second PCI root, and a BMC-controlled module
// in a slot whose name ends in a letter. A VLAN runs on the unnumbered module.
class UnnumberedSegments : public BypassMachine {
protected:
    UnnumberedSegments() {
        port("c0", "00:03.0/03:00.0", kPcieBypassModule);
        port("c1", "00:03.0/03:00.1", kPcieBypassModule);
        port("a0", "00:04.0/04:00.0", kI2cBypassModule);
        port("a1", "00:04.0/04:00.1", kI2cBypassModule);
        machine.add_pci_nic("n0", "5d:00.0/5e:00.0", kPcieBypassModule, "00:90:0b:5e:00:00", "pci0000:5d");
        machine.add_pci_nic("n1", "5d:00.0/5e:00.1", kPcieBypassModule, "00:90:0b:5e:00:01", "pci0000:5d");
        machine.add_vlan("n0.7", "n0", "00:90:0b:5e:00:00");
    }
    const std::vector<SlotRecord> slots = {{9, "Slot 3", "00:03.0"}, {9, "Slot A (B.3.1.255)", "00:04.0"}};
};

// The numbered record is written; the PCIe-controlled ports without a
// number are listed after the warning (the I2C-controlled one is left out
// silently), then the virtual rows and the legend.
TEST_F(UnnumberedSegments, AreWarnedAboutAndListed) {
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg"});
    EXPECT_EQ(r.out,
              kUnnumberedWarning + kReportHeader +
                  with_module_vendor(
                      "n0              5e:00.0     8086 1521 1d5a 201a  00:90:0b:5e:00:00  (!!)                      N/A                          A_BYPASS-C      (?) RXM-Z317 \n"
                      "n1              5e:00.1     8086 1521 1d5a 201a  00:90:0b:5e:00:01  (!!)                      N/A                          A_BYPASS        (?) RXM-Z317 \n") +
                  "n0.7            N/A         N/A  N/A  N/A  N/A   00:90:0b:5e:00:00  N/A                       N/A                          unknown         N/A ID not found \n" +
                  kReportLegend);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), "eth_name: c0\nSEGMENT: 12\nBUS: 03\nDEV: 00\nFUN: 0\n\n" + kClosingLine);
}

// -F numbers them from 200 in table order, and nothing is left to warn about.
TEST_F(UnnumberedSegments, ForceNumbersThemFrom200) {
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg", "-F"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(),
              "eth_name: c0\nSEGMENT: 12\nBUS: 03\nDEV: 00\nFUN: 0\n\n"
              "eth_name: a0\nSEGMENT: 200\nTYPE: BMC.0.IPMI\nBUS: 3.1.255\nMCU_SEGMENT: 1\n\n"
              "eth_name: n0\nSEGMENT: 201\nBUS: 5e\nDEV: 00\nFUN: 0\n\n" +
                  kClosingLine);
}

// Segment numbers are 8 bits: Slot 64's ports would wrap onto the segment
// of Slot 0 (0), and Slot 66's onto 8, which no port holds. Slot 50 holds
// 200, where forced numbers start.
class WrappedSegments : public BypassMachine {
protected:
    WrappedSegments() {
        port("z0", "00:03.0/03:00.0", kPcieBypassModule);
        port("z1", "00:03.0/03:00.1", kPcieBypassModule);
        port("w0", "00:04.0/04:00.0", kPcieBypassModule);
        port("w1", "00:04.0/04:00.1", kPcieBypassModule);
        port("f0", "00:05.0/05:00.0", kPcieBypassModule);
        port("x0", "00:06.0/06:00.0", kPcieBypassModule);
    }
    const std::vector<SlotRecord> slots = {
        {9, "Slot 0", "00:03.0"}, {9, "Slot 64", "00:04.0"}, {9, "Slot 50", "00:05.0"}, {9, "Slot 66", "00:06.0"}};
};

// Two records must never name one segment: the later port gets none and is
// listed like any other port without a number; a wrap onto a free number
// stands.
TEST_F(WrappedSegments, AWrapOntoATakenSegmentLeavesTheLaterPortWithout) {
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg"});
    EXPECT_EQ(r.out,
              kUnnumberedWarning + kReportHeader +
                  with_module_vendor(
                      "w0              04:00.0     8086 1521 1d5a 201a  00:90:0b:04:00:00  Slot 64                   1 (*)                        A_BYPASS-C      (?) RXM-Z317 \n"
                      "w1              04:00.1     8086 1521 1d5a 201a  00:90:0b:04:00:01  Slot 64                   2 (*)                        A_BYPASS        (?) RXM-Z317 \n") +
                  kReportLegend);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), "eth_name: z0\nSEGMENT: 0\nBUS: 03\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: f0\nSEGMENT: 200\nBUS: 05\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: x0\nSEGMENT: 8\nBUS: 06\nDEV: 00\nFUN: 0\n\n" +
                               kClosingLine);
}

// A forced number passes over the numbers that ports hold already.
TEST_F(WrappedSegments, ForcedNumbersSkipTakenSegments) {
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg", "-F"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), "eth_name: z0\nSEGMENT: 0\nBUS: 03\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: w0\nSEGMENT: 201\nBUS: 04\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: f0\nSEGMENT: 200\nBUS: 05\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: x0\nSEGMENT: 8\nBUS: 06\nDEV: 00\nFUN: 0\n\n" +
                               kClosingLine);
}

// No port controls a segment: an earlier file gives way to the closing line alone.
TEST_F(BypassMachine, WithoutControllingPortsOnlyTheClosingLine) {
    port("eth0", "00:03.0/03:00.0", kI2cBypassModule);  // no descriptor
    port("eth1", "00:03.0/03:00.1", kI2cBypassModule);
    port("eth2", "00:04.0/04:00.0", PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x2016, "igb"));  // POE
    machine.write_file("work/morsk.cfg", "eth_name: old\nSEGMENT: 1\nBUS: 01\nDEV: 00\nFUN: 0\n\n" + kClosingLine);
    velm::test::CommandResult r = run_with_slots({{9, "Slot 3", "00:03.0"}, {9, "Slot 4", "00:04.0"}}, {"-morsk.cfg"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), kClosingLine);
}

// A port whose function claims a bridge's header, its subsystem-ID
// capability in the list's last dword: the IDs behind the capability would
// lie past the 256 bytes (in 8 bits, on the header's own vendor and device
// ID, here those of a bypass module). None are read, so the port is neither
// that module nor a record of morsk.cfg.
TEST_F(BypassMachine, ACapabilityWhoseFieldsPassTheListGivesNoIds) {
    PciFunctionSpec spec = PciFunctionSpec::nic(MODULE_VENDOR_ID, 0x201A, 0, 0, "igb");
    spec.header_type = 1;
    std::vector<uint8_t> bytes = spec.config_bytes();
    bytes[0x06] |= 0x10;  // a capability list
    bytes[0x34] = 0xFC;
    bytes[0xFC] = 0x0D;
    spec.raw_config = bytes;
    port("c0", "00:03.0/03:00.0", spec);
    const std::vector<SlotRecord> slots = {{9, "Slot 3", "00:03.0"}};
    velm::test::CommandResult r = run_with_slots(slots, {"-morsk.cfg"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(morsk_cfg(), kClosingLine);
    r = run_with_slots(slots, {"-a"});
    EXPECT_EQ(r.out, kReportHeader +
                         with_module_vendor("c0              03:00.0     1d5a 201a N/A  N/A   00:90:0b:03:00:00  Slot 3       "
                                            "             1 (*)                        unknown         N/A ID not found \n") +
                         kReportLegend);
}

// One controlling port, for the tests of how the file replaces what was there.
class MorskCfgFile : public BypassMachine {
protected:
    MorskCfgFile() {
        port("c0", "00:03.0/03:00.0", kPcieBypassModule);
        port("c1", "00:03.0/03:00.1", kPcieBypassModule);
    }
    velm::test::CommandResult run_morsk() { return run_with_slots({{9, "Slot 3", "00:03.0"}}, {"-morsk.cfg"}); }

    const std::string kRecords = "eth_name: c0\nSEGMENT: 12\nBUS: 03\nDEV: 00\nFUN: 0\n\n" + kClosingLine;
};

// The command runs as root, often in a shared directory: a link planted at
// morsk.cfg is replaced by the file, and what it pointed at stays as it was.
TEST_F(MorskCfgFile, ALinkAtMorskCfgIsReplacedNotFollowed) {
    machine.write_file("precious", "precious\n");
    machine.make_symlink("work/morsk.cfg", "../precious");
    velm::test::CommandResult r = run_morsk();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    struct stat st{};
    ASSERT_EQ(lstat(machine.path("work/morsk.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(morsk_cfg(), kRecords);
    EXPECT_EQ(read_file(machine.path("precious")), "precious\n");
    EXPECT_EQ(work_entries(), std::vector<std::string>{"morsk.cfg"});
}

// A morsk.cfg that cannot be replaced (a directory with something in it)
// fails the run with 0x80 and leaves no half-written file behind.
TEST_F(MorskCfgFile, AMorskCfgThatCannotBeReplacedFailsTheRun) {
    machine.write_file("work/morsk.cfg/kept", "kept\n");
    velm::test::CommandResult r = run_morsk();
    EXPECT_EQ(r.out, kOpenFileError);
    EXPECT_EQ(r.status, 128);
    EXPECT_EQ(read_file(machine.path("work/morsk.cfg/kept")), "kept\n");
    EXPECT_EQ(work_entries(), std::vector<std::string>{"morsk.cfg"});
}

// A write that fails part way (here: a file-size limit, which binds root
// too) keeps the previous file byte for byte.
TEST_F(MorskCfgFile, AFailedWriteKeepsThePreviousFile) {
    const std::string previous = "eth_name: old\nSEGMENT: 1\nBUS: 01\nDEV: 00\nFUN: 0\n\n" + kClosingLine;
    machine.write_file("work/morsk.cfg", previous);
    std::string slot_file = velm::test::write_slot_override_file(machine, {{9, "Slot 3", "00:03.0"}});

    velm::test::ProcessSetup setup;
    setup.cwd = machine.path("work");
    setup.file_size_limit = 16;
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-morsk.cfg", "-smbios_cfg", slot_file}, setup);

    EXPECT_EQ(r.out, kOpenFileError);
    EXPECT_EQ(r.status, 128);
    EXPECT_EQ(morsk_cfg(), previous);
    EXPECT_EQ(work_entries(), std::vector<std::string>{"morsk.cfg"});
}

}  // namespace
