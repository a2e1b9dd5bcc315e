// velm -a, -d, -p and -novlan over fake machines, compared as whole outputs.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::kReportHeader;
using velm::test::kReportLegend;
using velm::test::with_module_vendor;

// The appliance's rows, in the order of the report (by PCI location).
const std::string kEth5 =
    "eth5            00:14.0(u)  0bda 8153 N/A  N/A   00:e0:4c:68:00:01  N/A                       N/A                          unknown         N/A ID not found \n";
// The rows with subsystem vendor 1d5a go through with_module_vendor here; the rows of other
// vendors are compared as written. The spaces between the columns and the blank before each
// newline are part of the comparison.
const std::string kEth0 = with_module_vendor(
    "eth0            00:19.0     8086 1533 1d5a 301c  00:90:0b:00:00:01  LAN1                      LAN1 (*)                     N/A             N/A I210_CO \n");
const std::string kEth1 =
    "eth1            00:1f.6     8086 15b8 8086 0000  00:90:0b:00:00:02  LAN2                      LAN2 (*)                     Need cfg        N/A Onboard \n";
// eth2 and eth3 are functions 0 and 1 of the same device with identical IDs. They share Slot 1 and
// segment 4, so only the location, the MAC address, the port number and the -C suffix tell their
// rows apart.
const std::string kEth2 = with_module_vendor(
    "eth2            01:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:03  Slot 1                    1 (*)                        A_BYPASS-C      4   RXM-Z317 \n");
const std::string kEth3 = with_module_vendor(
    "eth3            01:00.1     8086 1521 1d5a 201a  00:90:0b:00:00:04  Slot 1                    2 (*)                        A_BYPASS        4   RXM-Z317 \n");
// A port with a PCI address that no slot record names shows "(!!)" as its slot. The USB adapter
// eth5 and eth6, which has no PCI location, show N/A there instead.
const std::string kEth4 =
    "eth4            5e:00.3     8086 37d2 8086 0001  00:90:0b:00:00:05  (!!)                      N/A                          unknown         N/A ID not found \n";
const std::string kEth6 =
    "eth6            N/A         N/A  N/A  N/A  N/A   02:00:00:00:00:06  N/A                       N/A                          unknown         N/A ID not found \n";
// The interface repeats the MAC address of eth0 but takes none of its location, IDs or slot. It
// stays out of kAllPorts so that the -novlan tests can expect the ports alone.
const std::string kVlan =
    "eth0.100        N/A         N/A  N/A  N/A  N/A   00:90:0b:00:00:01  N/A                       N/A                          unknown         N/A ID not found \n";

// The rows run from 00:14.0 through 00:19.0, 00:1f.6, 01:00.0 and 01:00.1 to 5e:00.3, and eth6
// comes last because it has no location. This must stay below the row constants: globals of one
// file are initialized from top to bottom, and joining strings not yet constructed is undefined.
const std::string kAllPorts = kEth5 + kEth0 + kEth1 + kEth2 + kEth3 + kEth4 + kEth6;

using Appliance = velm::test::ApplianceFixture;

// Onboard ports, module ports in a slot, a port no slot record names, a USB
// adapter and a port without a PCI location, then the virtual interface.
TEST_F(Appliance, ListsEveryPortThenTheVirtualInterfaces) {
    velm::test::CommandResult r = run({"-a"});
    EXPECT_EQ(r.out, kReportHeader + kAllPorts + kVlan + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Appliance, NovlanLeavesTheVirtualInterfacesOut) {
    velm::test::CommandResult r = run({"-a", "-novlan"});
    EXPECT_EQ(r.out, kReportHeader + kAllPorts + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Appliance, SortSlotnameOrdersBySlotName) {
    // Unmatched ports (empty slot name) first, then LAN1, LAN2, Slot 1.
    velm::test::CommandResult r = run({"-a", "-sort_slotname", "-novlan"});
    // Ports with equal slot names keep their location order: eth5, eth4, eth6 among the unmatched
    // ones, then eth2 before eth3 within Slot 1. "(!!)" and N/A are only how an empty name is
    // printed, so eth4 sorts between two N/A rows.
    EXPECT_EQ(r.out, kReportHeader + kEth5 + kEth4 + kEth6 + kEth0 + kEth1 + kEth2 + kEth3 + kReportLegend);
}

// One command line and the rows it must list. Empty rows mean that the filter finds nothing, which
// still prints the header and the legend.
struct FilterCase {
    const char *name;
    std::vector<std::string> args;
    std::string rows;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase. Without it a failure would show the parameter as raw bytes instead of the case name.
void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

// The parameter is added in a derived class, so the plain tests above can go on using Appliance
// without one.
class ApplianceFilter : public Appliance, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ApplianceFilter, ListsOnlyTheSelectedRows) {
    velm::test::CommandResult r = run(GetParam().args);
    EXPECT_EQ(r.out, kReportHeader + GetParam().rows + kReportLegend);
    // A filter that selects nothing is not an error: "-d eth9" also ends with status 0.
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplianceFilter,
    ::testing::Values(FilterCase{"d_existing", {"-d", "eth2"}, kEth2},
                      FilterCase{"d_missing", {"-d", "eth9"}, ""},
                      FilterCase{"d_virtual", {"-d", "eth0.100"}, kVlan},
                      FilterCase{"d_is_case_sensitive", {"-d", "ETH2"}, ""},
                      FilterCase{"d_novlan_hides_virtual", {"-d", "eth0.100", "-novlan"}, ""},
                      FilterCase{"p_lower", {"-p", "5e:00.3"}, kEth4},
                      FilterCase{"p_upper", {"-p", "5E:00.3"}, kEth4},
                      FilterCase{"p_two_digit_function", {"-p", "5e:00.03"}, kEth4},
                      // As lspci -D, ethtool -i and udev write it; the scan knows domain 0 alone.
                      FilterCase{"p_with_domain", {"-p", "0000:5e:00.3"}, kEth4},
                      FilterCase{"p_with_domain_upper", {"-p", "0000:5E:00.03"}, kEth4},
                      FilterCase{"p_other_domain", {"-p", "0001:5e:00.3"}, ""},
                      FilterCase{"p_domain_twice", {"-p", "0000:0000:5e:00.3"}, ""},
                      FilterCase{"p_short_domain", {"-p", "0:5e:00.3"}, ""},
                      FilterCase{"p_short_device", {"-p", "5e:0.3"}, ""},
                      FilterCase{"p_usb_controller", {"-p", "00:14.0"}, kEth5}),
    [](const ::testing::TestParamInfo<FilterCase> &p) { return std::string(p.param.name); });

// -f over ports of every feature.
class FeatureMachine : public ::testing::Test {
protected:
    // The member machine is already constructed when this body runs. GoogleTest makes a new
    // fixture object for each test, so no test sees another's changes to the machine.
    FeatureMachine() { velm::test::build_feature_machine(machine); }

    velm::test::FakeMachine machine;
};

// What -f must list for one word. An empty list of ports together with virtual_rows is the result
// for a word that names no feature.
struct FeatureCase {
    const char *name;
    const char *word;
    // Indexes into kFeatureRows, equal to the N of ethN. They are used without a bounds check, so
    // they must stay within 0 to 8, and they must ascend because the report is in location order.
    std::vector<int> ports;
    bool virtual_rows;
};

void PrintTo(const FeatureCase &c, std::ostream *os) { *os << c.name; }

class FeatureFilter : public FeatureMachine, public ::testing::WithParamInterface<FeatureCase> {};

// No slot records: every port shows "(!!)", and bypass ports have no segment.
const std::string kFeatureRows[] = {
    "eth0            01:00.0     8086 1521 1d5a 2016  00:00:00:00:01:00  (!!)                      N/A                          POE             N/A RXM-Y41 \n",
    "eth1            02:00.0     8086 1521 1d5a 201a  00:00:00:00:02:00  (!!)                      N/A                          A_BYPASS-C      (?) RXM-Z317 \n",
    "eth2            02:00.1     8086 1521 1d5a 201a  00:00:00:00:02:01  (!!)                      N/A                          A_BYPASS        (?) RXM-Z317 \n",
    "eth3            03:00.0     8086 1521 1d5a 205d  00:00:00:00:03:00  (!!)                      N/A                          A_BYPASS_I2C    (?) RXM-Z311 \n",
    "eth4            04:00.0     8086 1521 1d5a 301d  00:00:00:00:04:00  (!!)                      N/A                          NCSI            N/A X722_FI \n",
    "eth5            04:00.1     8086 1521 1d5a 3030  00:00:00:00:04:01  (!!)                      N/A                          NCSI/1PPS       N/A X722_FI \n",
    "eth6            05:00.0     8086 1521 1d5a 3031  00:00:00:00:05:00  (!!)                      N/A                          1PPS            N/A X710_FI \n",
    "eth7            06:00.0     8086 1521 1d5a 0037  00:00:00:00:06:00  (!!)                      N/A                          N/A             N/A RXM-Z302 \n",
    "eth8            07:00.0     8086 1521 1d5a 0038  00:00:00:00:07:00  (!!)                      N/A                          L_BYPASS        (?) RXM-Z301 \n",
};
// Kept apart from kFeatureRows so that the indexes there count ports only. Its feature column
// reads "unknown", and the word "n/a" does not select it.
const std::string kFeatureVlan =
    "eth0.5          N/A         N/A  N/A  N/A  N/A   00:00:00:00:01:00  N/A                       N/A                          unknown         N/A ID not found \n";

TEST_F(FeatureMachine, ListsEveryFeatureWord) {
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a", "-vm"});
    std::string rows;
    for (const std::string &row : kFeatureRows) rows += row;
    EXPECT_EQ(r.out, kReportHeader + with_module_vendor(rows) + kFeatureVlan + kReportLegend);
}

TEST_P(FeatureFilter, ListsThePortsWithTheFeature) {
    const FeatureCase &c = GetParam();
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-f", c.word, "-vm"});
    std::string rows;
    // For "ncsi" the indexes 4 and 5 add the NCSI row and the NCSI/1PPS row, in that order.
    for (int port : c.ports) rows += kFeatureRows[port];
    if (c.virtual_rows) rows += kFeatureVlan;
    EXPECT_EQ(r.out, kReportHeader + with_module_vendor(rows) + kReportLegend);
    EXPECT_EQ(r.status, 0);
}

// The three spellings of poe must give the same row, so the word is matched without regard to
// case. "a_bypass" finds the row with the -C suffix as well as the one without it.
INSTANTIATE_TEST_SUITE_P(
    Words, FeatureFilter,
    ::testing::Values(FeatureCase{"poe_lower", "poe", {0}, false},
                      FeatureCase{"poe_mixed", "Poe", {0}, false},
                      FeatureCase{"poe_upper", "POE", {0}, false},
                      // Not A_BYPASS_I2C, which only shares the letters.
                      FeatureCase{"a_bypass", "a_bypass", {1, 2}, false},
                      FeatureCase{"a_bypass_i2c", "A_BYPASS_I2C", {3}, false},
                      FeatureCase{"l_bypass", "L_BYPASS", {8}, false},
                      // NCSI and 1PPS each also find the port that has both.
                      FeatureCase{"ncsi", "ncsi", {4, 5}, false},
                      FeatureCase{"one_pps", "1pps", {5, 6}, false},
                      FeatureCase{"ncsi_1pps", "NCSI/1PPS", {5}, false},
                      FeatureCase{"n_a", "n/a", {7}, false},
                      // An unknown word selects no port, so only the virtual rows remain.
                      FeatureCase{"unknown_word", "bypass", {}, true}),
    [](const ::testing::TestParamInfo<FeatureCase> &p) { return std::string(p.param.name); });

// Every kind of virtual interface is listed once, after the physical ports,
// in the order the directory gives them.
class VirtualMachine : public ::testing::Test {
protected:
    VirtualMachine() { velm::test::build_virtual_interfaces_machine(machine); }

    velm::test::FakeMachine machine;
};

// This row is fixed right after the header, unlike the virtual ones, whose order is left open.
const std::string kVirtualPort =
    "eth0            01:00.0     8086 10d3 8086 a01f  52:54:00:00:00:01  (!!)                      N/A                          unknown         N/A ID not found \n";
// Held as separate rows because directory order can differ between file systems. tun0 has no MAC
// address and shows N/A in that column too.
const std::vector<std::string> kVirtualRows = {
    "eth0.100        N/A         N/A  N/A  N/A  N/A   52:54:00:00:00:01  N/A                       N/A                          unknown         N/A ID not found \n",
    "br0             N/A         N/A  N/A  N/A  N/A   52:54:00:00:00:02  N/A                       N/A                          unknown         N/A ID not found \n",
    "bond0           N/A         N/A  N/A  N/A  N/A   52:54:00:00:00:03  N/A                       N/A                          unknown         N/A ID not found \n",
    "dummy0          N/A         N/A  N/A  N/A  N/A   52:54:00:00:00:04  N/A                       N/A                          unknown         N/A ID not found \n",
    "tun0            N/A         N/A  N/A  N/A  N/A   N/A                N/A                       N/A                          unknown         N/A ID not found \n",
};

TEST_F(VirtualMachine, AllListsEachVirtualInterfaceOnceAfterThePorts) {
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a", "-vm"});
    // The port row belongs to the fixed beginning, so a virtual row printed before it fails the
    // test.
    EXPECT_TRUE(velm::test::ReportWithRowsInAnyOrder(r.out, kReportHeader + kVirtualPort, kVirtualRows, kReportLegend));
    EXPECT_EQ(r.status, 0);
}

TEST_F(VirtualMachine, PciAddressAndFeatureFiltersListNoVirtualRows) {
    EXPECT_EQ(velm::test::run_velm(machine.root(), {"-p", "01:00.0", "-vm"}).out,
              kReportHeader + kVirtualPort + kReportLegend);
    // POE is a known word that no port here has, so neither ports nor virtual rows are listed.
    // This differs from the unknown word "x" below.
    EXPECT_EQ(velm::test::run_velm(machine.root(), {"-f", "POE", "-vm"}).out, kReportHeader + kReportLegend);
    // The fixed beginning is the header alone: eth0 must be missing although its feature column
    // reads "unknown".
    EXPECT_TRUE(velm::test::ReportWithRowsInAnyOrder(velm::test::run_velm(machine.root(), {"-f", "x", "-vm"}).out,
                                                     kReportHeader, kVirtualRows, kReportLegend));
}

// Shaped like a real kernel's sysfs for a virtio NIC: the port stands at
// its PCI function's location with the function's IDs, as udev takes them.
TEST(RealSysfsShape, VirtioNicIsListedAtItsPciFunctionWithItsIds) {
    velm::test::FakeMachine machine;
    velm::test::build_virtio_machine(machine);
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a", "-vm"});
    // Each row is split into two adjacent literals that the compiler joins, so the padding on both
    // sides of the split counts towards the column width. The two ifb interfaces may come in
    // either order.
    EXPECT_TRUE(velm::test::ReportWithRowsInAnyOrder(
        r.out,
        kReportHeader +
            "eth0            00:03.0     1af4 1041 1af4 1041  52:54:00:12:34:56  (!!)                      N/A         "
            "                 unknown         N/A ID not found \n",
        {"ifb0            N/A         N/A  N/A  N/A  N/A   6a:1e:7d:00:00:01  N/A                       N/A            "
         "              unknown         N/A ID not found \n",
         "ifb1            N/A         N/A  N/A  N/A  N/A   6a:1e:7d:00:00:02  N/A                       N/A            "
         "              unknown         N/A ID not found \n"},
        kReportLegend));
    EXPECT_EQ(r.status, 0);
}

// A virtio port sits in the slot its PCI function would sit in: the slot
// record that names the function itself wins, as it does for a port of the
// function; no neighbour's record is taken for it.
TEST(RealSysfsShape, VirtioNicTakesTheSlotOfItsPciFunction) {
    // One set of slot records and one place in the PCI tree, tried with both kinds of port. In the
    // records, 9 and 41 are the SMBIOS structure types for a system slot and an onboard device.
    struct Case {
        const char *what;
        std::vector<velm::test::SlotRecord> records;
        // The path from bus 0 down to the port, with its own function last: in 00:1c.0/01:00.0 the
        // port is 01:00.0, behind the root port 00:1c.0.
        const char *chain;
        // The newline ends the match, so a longer name that merely begins with the expected one
        // does not pass.
        const char *slot;  // the -udev line both ports must give
    };
    // In the first case both records lie on the path of the port: Slot 1 names the root port
    // 00:1c.0 and LAN9 the function 01:00.0. LAN9 must win although it stands second in the list.
    const Case cases[] = {
        {"an onboard record for the function behind a root port with its own record",
         {{9, "Slot 1", "00:1c.0"}, {41, "LAN9", "01:00.0"}},
         "00:1c.0/01:00.0",
         "VELM_SLOT=LAN9\n"},
        // No record names 00:05.0: a function on bus 0 takes the first
        // record on its bus, not the one of the device before it.
        {"no record of its own, the onboard port before it with one",
         {{41, "MGMT", "00:02.0"}, {41, "LAN3", "00:04.0"}},
         "00:05.0",
         "VELM_SLOT=MGMT\n"},
        {"its own onboard record beside its neighbour's",
         {{41, "LAN3", "00:04.0"}, {41, "VIRT1", "00:05.0"}},
         "00:05.0",
         "VELM_SLOT=VIRT1\n"},
    };
    // The two machines of a case agree in interface name, MAC address, path and slot records, and
    // differ only in the kind of port. The ordinary PCI port shows what the virtio port has to
    // match.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        velm::test::FakeMachine virtio;
        virtio.add_loopback();
        virtio.add_virtio_nic("eth0", c.chain, 0, "52:54:00:12:0f:01");
        velm::test::FakeMachine function;
        function.add_loopback();
        function.add_pci_nic("eth0", c.chain, velm::test::PciFunctionSpec::nic(0x8086, 0x10d3, 0x8086, 0),
                             "52:54:00:12:0f:01");
        // Pointers rather than copies, so that the message below can tell by address which machine
        // failed.
        for (velm::test::FakeMachine *machine : {&virtio, &function}) {
            // Each machine gets its own copy of the records, and the path returned is handed to
            // the command through -smbios_cfg.
            std::string slots = velm::test::write_slot_override_file(*machine, c.records);
            velm::test::CommandResult r =
                velm::test::run_velm(machine->root(), {"-udev", "eth0", "-smbios_cfg", slots});
            EXPECT_NE(r.out.find(c.slot), std::string::npos) << (machine == &virtio ? "virtio" : "PCI") << ":\n"
                                                             << r.out;
            EXPECT_EQ(r.status, 0);
        }
    }
}

}  // namespace
