// velm -a -config FILE (and -sysinfo) over fake machines: panel names,
// features, bus order, slot renames, slots behind PCIe switches and the
// default panel names, compared as whole outputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_pcie_switch.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::kReportHeader;
using velm::test::kReportLegend;
using velm::test::SlotRecord;

// Taken from the program's own header, so the fake machines and the expected rows use the same
// vendor ID and stay in step if it changes.
constexpr uint16_t kOwn = MODULE_VENDOR_ID;

// The columns of a row that the configuration file can change.
struct Shown {
    // Reads (!!) when no slot covers the port, as for eth0 in switch_slots after its slot is taken
    // out.
    std::string slot;
    // A default name ends in (*) and counts the ports of the slot that have no configured name. A
    // configured name stands without the mark.
    std::string panel;
    // A trailing (!) says that the file asked for another feature and the catalogue's one was
    // kept.
    std::string feature;
    // Bypass segment, shared by two neighbouring ports. The first is four times the number in the
    // slot name: Slot 2 starts at 8, so its third port is on 9. N/A stands for a port without
    // bypass, (?) for a bypass port whose slot name has no number.
    std::string seg;
};

// One network port, used twice: build() makes the fake device from it and row() the expected line.
// A list of ports must stand in the order of the report, because report() writes the rows in list
// order and does not sort.
struct Port {
    const char *eth;
    const char *chain;  // PCI functions from the root port down
    uint16_t device;
    uint16_t subsystem_vendor;
    uint16_t subsystem_device;
    const char *model;  // as the report names it
    Shown shown;        // without a configuration file
};

// Replaces all four columns of a row, so the columns that stay the same must be written out again
// too.
struct Change {
    const char *eth;
    Shown shown;
};

// Fills a cell with blanks on the right. Text longer than the width is kept whole and pushes the
// rest of the row along, so nothing is cut off unnoticed.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// The last byte is the port's position in its list, in hexadecimal: position 10 gives 0a and
// position 24 gives 18. Positions above 255 would need three digits and no longer form a MAC
// address. build() and row() both use this, which ties each row to its device.
std::string mac_of(size_t index) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:90:0b:00:01:%.2zx", index);
    return mac;
}

// Writes one line of the report by hand rather than with the program's code, so a change in the
// layout shows up as a failure. The index must be the one build() used for the port, or the MAC
// address differs.
std::string row(const Port &port, size_t index, const Shown &shown) {
    std::string chain = port.chain;
    // A PCI location such as 01:00.0 has seven characters, so the chain 00:1c.0/01:00.0 yields its
    // last function. A chain shorter than that makes substr throw.
    std::string location = chain.substr(chain.size() - 7);
    char ids[32];
    // The vendor is fixed at 8086 to match the device made in build(). The other IDs print as four
    // lower-case digits, so 0x201A reads 201a and 0x0000 keeps its zeros.
    std::snprintf(ids, sizeof ids, "8086 %.4x %.4x %.4x  ", port.device, port.subsystem_vendor, port.subsystem_device);
    // The five blanks after the location include the place where a USB adapter shows (u). The
    // blank before the line feed belongs to the format as well.
    return padded(port.eth, 15) + " " + location + "     " + ids + padded(mac_of(index), 17) + "  " +
           padded(shown.slot, 25) + " " + padded(shown.panel, 28) + " " + padded(shown.feature, 15) + " " +
           padded(shown.seg, 3) + " " + port.model + " \n";
}

// The whole report: every port as without a file, but for the changes.
std::string report(const std::vector<Port> &ports, const std::vector<Change> &changes) {
    // A change for a port that is not in the list would have no effect below, and a typing error
    // in a case would go unseen. The exception makes that case fail instead.
    for (const Change &change : changes) {
        bool known = false;
        for (const Port &port : ports) known = known || std::string(change.eth) == port.eth;
        if (!known) throw std::invalid_argument(std::string("no port ") + change.eth);
    }
    std::string out = kReportHeader;
    for (size_t i = 0; i < ports.size(); ++i) {
        // A copy, so the shared list keeps the values without a file. If two changes name the same
        // port, the later one wins.
        Shown shown = ports[i].shown;
        for (const Change &change : changes) {
            if (std::string(change.eth) == ports[i].eth) shown = change.shown;
        }
        // The position in the list, not the number in the interface name, selects the MAC address.
        out += row(ports[i], i, shown);
    }
    return out + kReportLegend;
}

// One configuration file and its effect, given as differences from the report without a file.
// Ports not named in the changes are still compared, so a file that touches a wrong port fails the
// case.
struct ReportCase {
    const char *name;
    std::string config;             // none: the command runs without -config
    std::vector<std::string> args;  // besides -a, -config and -smbios_cfg
    std::string messages;           // printed before the report
    std::vector<Change> changes;    // rows that differ from the report without a file
};

// Lets GoogleTest print the case by its name instead of by its bytes.
void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

// The result becomes part of the test's name, so it may hold letters, digits and underscores alone
// and must differ from the other names of the suite.
std::string case_name(const ::testing::TestParamInfo<ReportCase> &p) { return p.param.name; }

// Base of the fixtures here. A derived constructor calls build() once, then the test calls run(),
// which needs the slot file that build() wrote.
class PlatformMachine : public ::testing::Test {
protected:
    // Adds the ports in list order, then writes the slot records. Call it before run(): until then
    // slot_file is empty.
    void build(const std::vector<Port> &ports, const std::vector<SlotRecord> &slots) {
        for (size_t i = 0; i < ports.size(); ++i) {
            const Port &port = ports[i];
            // The model and the shown columns are not handed to the machine. They are
            // expectations, which the command has to reach from the IDs, the chain and the slot
            // records.
            machine.add_pci_nic(port.eth, port.chain,
                                velm::test::PciFunctionSpec::nic(0x8086, port.device, port.subsystem_vendor,
                                                                 port.subsystem_device),
                                mac_of(i));
        }
        slot_file = velm::test::write_slot_override_file(machine, slots);
    }

    // The slot records come from the override file, so the firmware search
    // never runs; an empty config means no -config.
    velm::test::CommandResult run(const std::string &operation, const std::string &config,
                                  const std::vector<std::string> &more = {}) {
        std::vector<std::string> args{operation, "-smbios_cfg", slot_file};
        // Here an empty config drops the option as well as the file. In platform_config_test.cpp
        // the option stays, which leads to the open error instead.
        if (!config.empty()) {
            machine.write_file("velm.cfg", config);
            args.push_back("-config");
            args.push_back(machine.path("velm.cfg"));
        }
        // Extra arguments such as -F come last, behind the configuration file.
        args.insert(args.end(), more.begin(), more.end());
        return velm::test::run_velm(machine.root(), args);
    }

    // GoogleTest makes a new fixture object for each test, so one case does not work on the
    // machine object of another.
    velm::test::FakeMachine machine;
    // Path of the override file, set by build() and read by run().
    std::string slot_file;
};

// Takes the parameter through WithParamInterface because PlatformMachine already derives from
// ::testing::Test. TestWithParam would bring in a second Test base and make its members ambiguous.
class ConfiguredMachine : public PlatformMachine, public ::testing::WithParamInterface<ReportCase> {
protected:
    // Runs -a with the case's file and compares the whole output. The ports must be the list that
    // the fixture's constructor gave to build(), since the expected rows and MAC addresses are
    // worked out from it again.
    void expect_report(const std::vector<Port> &ports) {
        const ReportCase &c = GetParam();
        velm::test::CommandResult r = run("-a", c.config, c.args);
        EXPECT_EQ(r.out, c.messages + report(ports, c.changes));
        // Holds for the cases with messages too: a refused feature is reported, but the command
        // still succeeds.
        EXPECT_EQ(r.status, 0);
    }
};

// ---------------------------------------------------------------------------
// An appliance with an onboard port, a PoE module, a bypass module, a port
// the catalogue does not know, and a module whose ports sit under two root
// ports (two records named Slot 4, two buses).

const std::vector<Port> kAppliance = {
    {"eth0", "00:1f.6", 0x15b8, 0x8086, 0x0000, "Onboard", {"MGMT", "MGMT (*)", "Need cfg", "N/A"}},
    {"eth1", "00:1c.0/01:00.0", 0x1521, kOwn, 0x2016, "RXM-Y41", {"Slot 1", "1 (*)", "POE", "N/A"}},
    {"eth2", "00:1c.0/01:00.1", 0x1521, kOwn, 0x2016, "RXM-Y41", {"Slot 1", "2 (*)", "POE", "N/A"}},
    {"eth3", "00:1d.0/02:00.0", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "1 (*)", "A_BYPASS-C", "8"}},
    {"eth4", "00:1d.0/02:00.1", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "2 (*)", "A_BYPASS", "8"}},
    {"eth5", "00:1e.0/03:00.0", 0x10d3, 0x8086, 0xa01f, "ID not found", {"Slot 3", "1 (*)", "unknown", "N/A"}},
    {"eth6", "00:1a.0/06:00.0", 0x1521, kOwn, 0x201D, "RXM-Z317", {"Slot 4", "1 (*)", "N/A", "N/A"}},
    {"eth7", "00:1a.0/06:00.1", 0x1521, kOwn, 0x201D, "RXM-Z317", {"Slot 4", "2 (*)", "N/A", "N/A"}},
    {"eth8", "00:1b.0/07:00.0", 0x1521, kOwn, 0x201D, "RXM-Z317", {"Slot 4", "3 (*)", "N/A", "N/A"}},
    {"eth9", "00:1b.0/07:00.1", 0x1521, kOwn, 0x201D, "RXM-Z317", {"Slot 4", "4 (*)", "N/A", "N/A"}},
};

// The first field is the SMBIOS record type: 41 describes an onboard device, 9 a system slot. The
// address is the first element of a port's chain, so 00:1c.0 claims eth1 and eth2 on bus 01. For
// the onboard port it is the network function itself.
const std::vector<SlotRecord> kApplianceSlots = {
    {41, "MGMT", "00:1f.6"},  {9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"},
    {9, "Slot 3", "00:1e.0"}, {9, "Slot 4", "00:1a.0"}, {9, "Slot 4", "00:1b.0"},
};

// The appliance above with a configuration file per case. The machine is built again for each one,
// so a rename or a new feature does not carry over to the next.
class ApplianceConfig : public ConfiguredMachine {
protected:
    ApplianceConfig() { build(kAppliance, kApplianceSlots); }
};

// The list must be the one the constructor built.
TEST_P(ApplianceConfig, ReportShowsTheFile) { expect_report(kAppliance); }

const std::string kBypassAgainstPoe =
    "CFG file feature (A_BYPASS) is not matched with Orvane default feature. Slot Name (Slot 1) CFG file line: 2\n"
    "If you want to overwrite please add -F command!\n";

// Shared by the runs with and without -F, which must give the same report. Without a file these
// two ports show Need cfg and unknown, so no known feature stands against the entries. In
// 6/MGMT/NCSI/1PPS the first two slashes separate the function, the name and the feature; the
// third belongs to the feature NCSI/1PPS.
const std::string kFeatureZero =
    "SLOT_NAME=\"MGMT\"\n"
    "FUNCTION/NAME/FEATURE=\"6/MGMT/NCSI/1PPS\"\n"
    "SLOT_NAME=\"Slot 3\"\n"
    "FUNCTION/NAME/FEATURE=\"0/WAN/L_BYPASS\"\n";
// Function 6 is the onboard port at 00:1f.6. The segment of eth5 is worked out from the slot name
// after the feature is set: three times four gives 12.
const std::vector<Change> kFeatureZeroTaken = {
    {"eth0", {"MGMT", "MGMT", "NCSI/1PPS", "N/A"}},
    // A bypass feature now: slot 3, first port.
    {"eth5", {"Slot 3", "WAN", "L_BYPASS", "12"}},
};

// The number that opens an entry is the PCI function. In BUS_ORDER, L means the lower bus and H
// the higher: 1/LAN4/H is function 1 on bus 07, eth9. A small h lands on bus 06, as L does. A
// FEATURE entry has no bus, so 0/Both names function 0 on both buses, and the two ports left over
// are numbered 1 and 2 across them. In renamed_slots the second group for Slot 1 comes after its
// rename, so the name Old appears in no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplianceConfig,
    ::testing::Values(
        ReportCase{"without_a_file", "", {}, "", {}},
        ReportCase{"panel_names_and_features",
                   "# front panel\n"
                   "SLOT_NAME=\"Slot 1\"\n"
                   "FUNCTION/NAME/FEATURE=\"0/PoE1/POE\"\n"
                   "FUNCTION/NAME/FEATURE=\"1/PoE2/POE\"\n"
                   "\n"
                   "SLOT_NAME=\"Slot 2\"\n"
                   "    FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n"
                   "\tFUNCTION/NAME/FEATURE=\"1/LAN1/A_BYPASS\"  \n",
                   {},
                   "",
                   {{"eth1", {"Slot 1", "PoE1", "POE", "N/A"}},
                    {"eth2", {"Slot 1", "PoE2", "POE", "N/A"}},
                    {"eth3", {"Slot 2", "WAN1", "A_BYPASS-C", "8"}},
                    {"eth4", {"Slot 2", "LAN1", "A_BYPASS", "8"}}}},
        // The scan made the even function the controlling port; the file moves it.
        ReportCase{"a_bypass_clears_and_a_bypass_c_sets_the_control",
                   "SLOT_NAME=\"Slot 2\"\n"
                   "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS\"\n"
                   "FUNCTION/NAME/FEATURE=\"1/LAN1/A_BYPASS-C\"\n",
                   {},
                   "",
                   {{"eth3", {"Slot 2", "WAN1", "A_BYPASS", "8"}}, {"eth4", {"Slot 2", "LAN1", "A_BYPASS-C", "8"}}}},
        // The catalogue's POE stays, flagged, and the port keeps a default name.
        ReportCase{"feature_against_the_catalogue",
                   "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/Bypass1/A_BYPASS\"\n",
                   {},
                   kBypassAgainstPoe,
                   {{"eth1", {"Slot 1", "1 (*)", "POE(!)", "N/A"}}}},
        // The named port leaves the numbering, so its neighbour is 1 (*).
        ReportCase{"feature_against_the_catalogue_forced",
                   "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/Bypass1/A_BYPASS\"\n",
                   {"-F"},
                   "",
                   {{"eth1", {"Slot 1", "Bypass1", "A_BYPASS", "4"}}, {"eth2", {"Slot 1", "1 (*)", "POE", "N/A"}}}},
        ReportCase{"feature_zero_takes_the_file", kFeatureZero, {}, "", kFeatureZeroTaken},
        ReportCase{"feature_zero_takes_the_file_forced", kFeatureZero, {"-F"}, "", kFeatureZeroTaken},
        ReportCase{"bus_order_names_the_two_buses",
                   "SLOT_NAME=\"Slot 4\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"0/LAN1/L\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"1/LAN2/L\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"0/LAN3/H\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"1/LAN4/H\"\n",
                   {},
                   "",
                   {{"eth6", {"Slot 4", "LAN1", "N/A", "N/A"}},
                    {"eth7", {"Slot 4", "LAN2", "N/A", "N/A"}},
                    {"eth8", {"Slot 4", "LAN3", "N/A", "N/A"}},
                    {"eth9", {"Slot 4", "LAN4", "N/A", "N/A"}}}},
        ReportCase{"feature_entry_names_the_function_on_both_buses",
                   "SLOT_NAME=\"Slot 4\"\nFUNCTION/NAME/FEATURE=\"0/Both/NA\"\n",
                   {},
                   "",
                   {{"eth6", {"Slot 4", "Both", "N/A", "N/A"}},
                    {"eth7", {"Slot 4", "1 (*)", "N/A", "N/A"}},
                    {"eth8", {"Slot 4", "Both", "N/A", "N/A"}},
                    {"eth9", {"Slot 4", "2 (*)", "N/A", "N/A"}}}},
        ReportCase{"lower_case_h_is_the_first_bus",
                   "SLOT_NAME=\"Slot 4\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"0/Low/h\"\n"
                   "FUNCTION/NAME/BUS_ORDER=\"1/High/H\"\n",
                   {},
                   "",
                   {{"eth6", {"Slot 4", "Low", "N/A", "N/A"}},
                    {"eth7", {"Slot 4", "1 (*)", "N/A", "N/A"}},
                    {"eth8", {"Slot 4", "2 (*)", "N/A", "N/A"}},
                    {"eth9", {"Slot 4", "High", "N/A", "N/A"}}}},
        // Both records of Slot 4 take the new name; Bay 7 owns segments 28 up;
        // port entries follow the new name, the old one addresses no port.
        ReportCase{"renamed_slots",
                   "SLOT_NAME=\"Slot 1\"\n"
                   "CHANGE_NAME=\"PoE Bay\"\n"
                   "SLOT_NAME=\"Slot 2\"\n"
                   "CHANGE_NAME=\"Bay 7\"\n"
                   "SLOT_NAME=\"Slot 4\"\n"
                   "CHANGE_NAME=\"Dual\"\n"
                   "SLOT_NAME=\"Slot 1\"\n"
                   "FUNCTION/NAME/FEATURE=\"0/Old/POE\"\n"
                   "SLOT_NAME=\"PoE Bay\"\n"
                   "FUNCTION/NAME/FEATURE=\"1/PoE right/POE\"\n",
                   {},
                   "",
                   {{"eth1", {"PoE Bay", "1 (*)", "POE", "N/A"}},
                    {"eth2", {"PoE Bay", "PoE right", "POE", "N/A"}},
                    {"eth3", {"Bay 7", "1 (*)", "A_BYPASS-C", "28"}},
                    {"eth4", {"Bay 7", "2 (*)", "A_BYPASS", "28"}},
                    {"eth6", {"Dual", "1 (*)", "N/A", "N/A"}},
                    {"eth7", {"Dual", "2 (*)", "N/A", "N/A"}},
                    {"eth8", {"Dual", "3 (*)", "N/A", "N/A"}},
                    {"eth9", {"Dual", "4 (*)", "N/A", "N/A"}}}},
        // A new name without a number leaves the bypass ports without segments.
        ReportCase{"renamed_slot_without_a_number",
                   "SLOT_NAME=\"Slot 2\"\nCHANGE_NAME=\"Bypass\"\n",
                   {},
                   "",
                   {{"eth3", {"Bypass", "1 (*)", "A_BYPASS-C", "(?)"}},
                    {"eth4", {"Bypass", "2 (*)", "A_BYPASS", "(?)"}}}},
        // Blank lines of a CR LF file, inside a group too, are blank lines.
        ReportCase{"crlf_file_with_blank_lines_in_a_group",
                   "SLOT_NAME=\"Slot 1\"\r\n"
                   "\r\n"
                   "FUNCTION/NAME/FEATURE=\"0/PoE1/POE\"\r\n"
                   " \t\r\n"
                   "# comment\r\n"
                   "FUNCTION/NAME/FEATURE=\"1/PoE2/POE\"\r\n"
                   "\r\n"
                   "SLOT_NAME=\"Slot 2\"\r\n"
                   "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\r\n",
                   {},
                   "",
                   {{"eth1", {"Slot 1", "PoE1", "POE", "N/A"}},
                    {"eth2", {"Slot 1", "PoE2", "POE", "N/A"}},
                    {"eth3", {"Slot 2", "WAN1", "A_BYPASS-C", "8"}},
                    {"eth4", {"Slot 2", "1 (*)", "A_BYPASS", "8"}}}},
        ReportCase{"last_line_without_a_line_feed",
                   "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"1/PoE2/POE\"",
                   {},
                   "",
                   {{"eth2", {"Slot 1", "PoE2", "POE", "N/A"}}}}),
    case_name);

// One run of -sysinfo: the file, or none if empty, and the whole output expected.
struct SysinfoCase {
    const char *name;
    std::string config;
    std::string out;
};

// Shows the case name in GoogleTest's messages.
void PrintTo(const SysinfoCase &c, std::ostream *os) { *os << c.name; }

// Derives from PlatformMachine and not from ConfiguredMachine, whose parameter is a ReportCase and
// whose check expects the report of -a.
class ApplianceSysinfo : public PlatformMachine, public ::testing::WithParamInterface<SysinfoCase> {
protected:
    // Same ports and records as ApplianceConfig, so both commands are tested against one machine.
    ApplianceSysinfo() { build(kAppliance, kApplianceSlots); }
};

// The two records of Slot 4 are one slot, listed once.
TEST_P(ApplianceSysinfo, ListsTheSlotsByTheirCurrentNames) {
    const SysinfoCase &c = GetParam();
    // No further arguments: the operation, the slot file and, if the case has one, the
    // configuration file.
    velm::test::CommandResult r = run("-sysinfo", c.config);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
}

// The appliance has five records of type 9, but the two for Slot 4 count once, hence Slot_cnt: 4.
// The type 41 record gives Onboard_cnt: 1. A rename changes neither the counts nor the order:
// Service stays the onboard entry in first place, and Dual stays last although it sorts before
// Slot 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplianceSysinfo,
    ::testing::Values(SysinfoCase{"without_a_file", "",
                                  "Onboard_cnt: 1\nSlot_cnt: 4\nMGMT: Onboard\nSlot 1: RXM-Y41\nSlot 2: RXM-Z317\n"
                                  "Slot 3: ID not found\nSlot 4: RXM-Z317\n"},
                      SysinfoCase{"renamed_slots",
                                  "SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"PoE Bay\"\n"
                                  "SLOT_NAME=\"Slot 4\"\nCHANGE_NAME=\"Dual\"\n"
                                  "SLOT_NAME=\"MGMT\"\nCHANGE_NAME=\"Service\"\n",
                                  "Onboard_cnt: 1\nSlot_cnt: 4\nService: Onboard\nPoE Bay: RXM-Y41\nSlot 2: RXM-Z317\n"
                                  "Slot 3: ID not found\nDual: RXM-Z317\n"}),
    [](const ::testing::TestParamInfo<SysinfoCase> &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// A PCIe switch in Slot 1 (root port 00:1c.0, upstream port 03:00.0,
// downstream ports 04:01.0 to 04:04.0) with a bypass module behind 04:01.0
// and a second switch behind 04:02.0 (upstream port 06:00.0, downstream
// ports 07:01.0 and 07:02.0); Slot 2 names a NIC right below the root,
// which has no device below it.

const std::vector<Port> kSwitched = {
    {"eth0", "00:19.0", 0x1533, kOwn, 0x0037, "RXM-Z302", {"Slot 2", "1 (*)", "N/A", "N/A"}},
    {"eth1", "00:1c.0/03:00.0/04:01.0/05:00.0", 0x1521, kOwn, 0x201A, "RXM-Z317",
     {"Slot 1", "1 (*)", "A_BYPASS-C", "4"}},
    {"eth2", "00:1c.0/03:00.0/04:01.0/05:00.1", 0x1521, kOwn, 0x201A, "RXM-Z317",
     {"Slot 1", "2 (*)", "A_BYPASS", "4"}},
    {"eth3", "00:1c.0/03:00.0/04:02.0/06:00.0/07:01.0/08:00.0", 0x1521, kOwn, 0x201A, "RXM-Z317",
     {"Slot 1", "3 (*)", "A_BYPASS-C", "5"}},
    {"eth4", "00:1c.0/03:00.0/04:02.0/06:00.0/07:02.0/09:00.0", 0x1521, kOwn, 0x201A, "RXM-Z317",
     {"Slot 1", "4 (*)", "A_BYPASS-C", "5"}},
};

// Ports behind one switch and behind a switch within a switch, to test how PCIe_SW_DEV entries
// divide a single slot record among several slots.
class SwitchConfig : public ConfiguredMachine {
protected:
    SwitchConfig() {
        // The bus given is that of the upstream port, 03:00.0. The listed numbers are the devices
        // of the downstream ports on the next bus, so 1 becomes 04:01.0.
        velm::test::add_pcie_switch(machine, "00:1c.0", 0x03, {1, 2, 3, 4});
        // Hangs below downstream port 04:02.0 of the first switch. Its two ports 07:01.0 and
        // 07:02.0 lead to eth3 and eth4.
        velm::test::add_pcie_switch(machine, "00:1c.0/03:00.0/04:02.0", 0x06, {1, 2});
        // The firmware knows no slot behind the switches. Without a file the record for 00:1c.0
        // therefore claims all four ports below it, and they are numbered through as one slot.
        build(kSwitched, {{9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:19.0"}});
    }
};

// The chains in the list reach through the switches, but a row shows the last function alone, such
// as 05:00.0.
TEST_P(SwitchConfig, ReportShowsTheSlotsBehindTheSwitch) { expect_report(kSwitched); }

// An entry gives a range of switch devices and the name of the slot behind them. The range may run
// downwards: 2-1/RXM 5 covers both 07:01.0 and 07:02.0. Segments follow the new name, so RXM 3
// starts at 12 and RXM 5 at 20. The ports of one name are numbered together, even when they sit
// behind different downstream ports, as eth1 to eth4 do in switch_slots. Slot 2 has no device
// below it, so its entry adds no slot and eth0 is left without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchConfig,
    ::testing::Values(
        ReportCase{"without_a_file", "", {}, "", {}},
        // Slot 1 gives way to four slots on bus 04; Slot 2 is only taken out.
        ReportCase{"switch_slots",
                   "SLOT_NAME=\"Slot 1\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"1-4/RXM 3\"\n"
                   "SLOT_NAME=\"Slot 2\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 9\"\n",
                   {},
                   "",
                   {{"eth0", {"(!!)", "N/A", "N/A", "N/A"}},
                    {"eth1", {"RXM 3", "1 (*)", "A_BYPASS-C", "12"}},
                    {"eth2", {"RXM 3", "2 (*)", "A_BYPASS", "12"}},
                    {"eth3", {"RXM 3", "3 (*)", "A_BYPASS-C", "13"}},
                    {"eth4", {"RXM 3", "4 (*)", "A_BYPASS-C", "13"}}}},
        // Bay 2, added by the outer switch, holds the inner one; a group may
        // name an added slot to describe its ports.
        ReportCase{"nested_switch",
                   "SLOT_NAME=\"Slot 1\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"1-1/RXM 1\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"2-2/Bay 2\"\n"
                   "SLOT_NAME=\"Bay 2\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"2-1/RXM 5\"\n"
                   "SLOT_NAME=\"RXM 1\"\n"
                   "FUNCTION/NAME/FEATURE=\"1/LAN2/A_BYPASS\"\n",
                   {},
                   "",
                   {{"eth1", {"RXM 1", "1 (*)", "A_BYPASS-C", "4"}},
                    {"eth2", {"RXM 1", "LAN2", "A_BYPASS", "4"}},
                    {"eth3", {"RXM 5", "1 (*)", "A_BYPASS-C", "20"}},
                    {"eth4", {"RXM 5", "2 (*)", "A_BYPASS-C", "20"}}}},
        // Without the inner group the ports behind the inner switch are Bay 2's.
        ReportCase{"outer_switch_only",
                   "SLOT_NAME=\"Slot 1\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"1-1/RXM 1\"\n"
                   "PCIe_SW_DEV/RXM_SLOT=\"2-2/Bay 2\"\n",
                   {},
                   "",
                   {{"eth1", {"RXM 1", "1 (*)", "A_BYPASS-C", "4"}},
                    {"eth2", {"RXM 1", "2 (*)", "A_BYPASS", "4"}},
                    {"eth3", {"Bay 2", "1 (*)", "A_BYPASS-C", "8"}},
                    {"eth4", {"Bay 2", "2 (*)", "A_BYPASS-C", "8"}}}}),
    case_name);

// ---------------------------------------------------------------------------
// Default panel names: an onboard port, a four-port RXM-Z331 (numbered
// downwards), a sixteen-port bypass module and a four-port module.

const std::vector<Port> kPanels = {
    {"eth0", "00:1f.6", 0x15b8, 0x8086, 0x0000, "Onboard", {"MGMT", "MGMT (*)", "Need cfg", "N/A"}},
    {"eth1", "00:1c.0/01:00.0", 0x1521, kOwn, 0x002F, "RXM-Z331", {"Slot 1", "4 (*)", "N/A", "N/A"}},
    {"eth2", "00:1c.0/01:00.1", 0x1521, kOwn, 0x002F, "RXM-Z331", {"Slot 1", "3 (*)", "N/A", "N/A"}},
    {"eth3", "00:1c.0/01:00.2", 0x1521, kOwn, 0x002F, "RXM-Z331", {"Slot 1", "2 (*)", "N/A", "N/A"}},
    {"eth4", "00:1c.0/01:00.3", 0x1521, kOwn, 0x002F, "RXM-Z331", {"Slot 1", "1 (*)", "N/A", "N/A"}},
    {"eth5", "00:1d.0/02:00.0", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "1 (*)", "A_BYPASS-C", "8"}},
    {"eth6", "00:1d.0/02:00.1", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "2 (*)", "A_BYPASS", "8"}},
    {"eth7", "00:1d.0/02:00.2", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "3 (*)", "A_BYPASS-C", "9"}},
    {"eth8", "00:1d.0/02:00.3", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "4 (*)", "A_BYPASS", "9"}},
    {"eth9", "00:1d.0/02:00.4", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "5 (*)", "A_BYPASS-C", "10"}},
    {"eth10", "00:1d.0/02:00.5", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "6 (*)", "A_BYPASS", "10"}},
    {"eth11", "00:1d.0/02:00.6", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "7 (*)", "A_BYPASS-C", "11"}},
    {"eth12", "00:1d.0/02:00.7", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "8 (*)", "A_BYPASS", "11"}},
    {"eth13", "00:1d.0/02:01.0", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "9 (*)", "A_BYPASS-C", "12"}},
    {"eth14", "00:1d.0/02:01.1", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "a (*)", "A_BYPASS", "12"}},
    {"eth15", "00:1d.0/02:01.2", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "b (*)", "A_BYPASS-C", "13"}},
    {"eth16", "00:1d.0/02:01.3", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "c (*)", "A_BYPASS", "13"}},
    {"eth17", "00:1d.0/02:01.4", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "d (*)", "A_BYPASS-C", "14"}},
    {"eth18", "00:1d.0/02:01.5", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "e (*)", "A_BYPASS", "14"}},
    {"eth19", "00:1d.0/02:01.6", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "f (*)", "A_BYPASS-C", "15"}},
    {"eth20", "00:1d.0/02:01.7", 0x1521, kOwn, 0x201A, "RXM-Z317", {"Slot 2", "10 (*)", "A_BYPASS", "15"}},
    {"eth21", "00:1e.0/03:00.0", 0x1521, kOwn, 0x0037, "RXM-Z302", {"Slot 3", "1 (*)", "N/A", "N/A"}},
    {"eth22", "00:1e.0/03:00.1", 0x1521, kOwn, 0x0037, "RXM-Z302", {"Slot 3", "2 (*)", "N/A", "N/A"}},
    {"eth23", "00:1e.0/03:00.2", 0x1521, kOwn, 0x0037, "RXM-Z302", {"Slot 3", "3 (*)", "N/A", "N/A"}},
    {"eth24", "00:1e.0/03:00.3", 0x1521, kOwn, 0x0037, "RXM-Z302", {"Slot 3", "4 (*)", "N/A", "N/A"}},
};

// Tests the default names. They count in hexadecimal: after 9 come a to f, and the sixteenth port
// is 10. A PCI device has at most eight functions, so the ports of Slot 2 span 02:00 and 02:01,
// and both the names and the segments run on across that step. Sixteen ports make eight pairs,
// which take segments 8 to 15.
class PanelNameConfig : public ConfiguredMachine {
protected:
    PanelNameConfig() {
        // One record per module, at the root port above it. The onboard port is named by its own
        // function.
        build(kPanels,
              {{41, "MGMT", "00:1f.6"}, {9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"}, {9, "Slot 3", "00:1e.0"}});
    }
};

// Compares the names of all the modules in one report, so a count that ran on from one slot into
// the next would be seen.
TEST_P(PanelNameConfig, ReportShowsThePanelNames) { expect_report(kPanels); }

// In the second case function 1 of Slot 3 is eth22. Once it is named Port B, the ports around it
// count 1, 2 and 3, so eth23 moves from 3 to 2 and eth24 from 4 to 3. The feature NA in the file
// appears as N/A in the report.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelNameConfig,
    ::testing::Values(ReportCase{"defaults", "", {}, "", {}},
                      // The configured name carries no mark and is not counted.
                      ReportCase{"configured_name_in_the_middle",
                                 "SLOT_NAME=\"Slot 3\"\nFUNCTION/NAME/FEATURE=\"1/Port B/NA\"\n",
                                 {},
                                 "",
                                 {{"eth22", {"Slot 3", "Port B", "N/A", "N/A"}},
                                  {"eth23", {"Slot 3", "2 (*)", "N/A", "N/A"}},
                                  {"eth24", {"Slot 3", "3 (*)", "N/A", "N/A"}}}}),
    case_name);

}  // namespace
