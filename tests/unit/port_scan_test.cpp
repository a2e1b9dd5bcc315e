// The port scan: slot matching, per-slot statistics, bypass control marks,
// bus ranks and the limits of the table.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "discovery/port_scan.h"
#include "discovery/slot_matching.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

// The scan of an open over the current machine, with `options`.
velm_status scan(const velm::Options &options = {}) {
    velm::Machine &machine = velm::test::machine_state();
    // Replaces the options as a whole, so a call without an argument scans with the defaults. The
    // scan is called directly and not through velm_open, so it matches against the slot table that
    // a test has filled by hand.
    machine.options = options;
    std::vector<eth_device_entry> virtual_functions;
    return get_all_eth_devices_info(machine, virtual_functions);
}

using velm::test::capture_stdout;
using velm::test::fill_slot_table;
using velm::test::PciCapability;
using velm::test::PciFunctionSpec;
using velm::test::SlotRecord;

// One port, the slot records it may sit in and the record the matching must pick. The trace gives
// the pass, the level within it and the pattern found, so a case checks why a slot was picked and
// not only which; nullptr expects that no pattern was found.
struct MatchCase {
    const char *name;
    const char *device_path;
    bool usb;
    std::vector<SlotRecord> slots;
    const char *slot_name;  // "" when no slot matches
    uint8_t type;
    const char *trace;      // "pass level match str:pattern", or nullptr
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class SlotMatching : public velm::test::MachineTest, public ::testing::WithParamInterface<MatchCase> {};

// A port at 03:00.0 behind the root port 00:1c.0, written like the target of a sysfs link.
constexpr const char *kModulePort = "../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0";

TEST_P(SlotMatching, FindsTheSlotAtTheFirstMatchingLevel) {
    const MatchCase &c = GetParam();
    fill_slot_table(c.slots);
    eth_device_entry &port = velm::test::port_at(0);
    velm::text::copy_text(port.eth_name, "eth0");
    velm::text::copy_text(port.device_path, c.device_path);
    if (c.usb) port.is_usb = true;
    g_debug_message_open = 1;
    // The result is 0 whether a slot is found or not, so the outcome is read from the port:
    // without a match its slot name is empty and its type 0. The level shows only in the debug
    // trace, which is why tracing is on and the output captured.
    std::string out = capture_stdout([] { EXPECT_EQ(match_port_to_slot(velm::test::machine_state(), 0), 0); });
    EXPECT_EQ(port.slot_name, c.slot_name);
    EXPECT_EQ(port.smbios_type, c.type);
    if (c.trace != nullptr) {
        // The newline closes the pattern, so a match on :00:1c.0 cannot pass for one on the
        // shorter :00:1c.
        EXPECT_NE(out.find(std::string(c.trace) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("eth0 slot: " + std::string(c.slot_name) + "\n"), std::string::npos) << out;
    } else {
        EXPECT_EQ(out.find("match str"), std::string::npos) << out;
    }
}

// Each pattern is built from a slot record, starts with a colon and is looked for in the port's
// path. Pass 0 looks at the port's own location, from level 3 down: full address, bus and device,
// bus. Pass 1 takes in the path above it, from level 6 down: full address, function plus one, bus
// and device, device plus one, bus, bus plus one. A record at 00:1b.0, for example, gives :00:1c,
// as 1b + 1 is 1c, and so finds the root port in pass 1 at level 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotMatching,
    ::testing::Values(
        MatchCase{"own_function", kModulePort, false, {{41, "LAN3", "03:00.0"}}, "LAN3", 41, "0 3 match str::03:00.0"},
        MatchCase{"root_port", kModulePort, false, {{9, "Slot 1", "00:1c.0"}}, "Slot 1", 9, "1 6 match str::00:1c.0"},
        // Pass 0 is tried to its end before pass 1 starts.
        MatchCase{"pass_0_before_pass_1", kModulePort, false, {{9, "Slot 1", "00:1c.0"}, {41, "LAN3", "03:00.0"}},
                  "LAN3", 41, "0 3 match str::03:00.0"},
        // Within a pass a higher level wins over the table order.
        MatchCase{"level_before_table_order", kModulePort, false, {{41, "B", "03:00.1"}, {41, "C", "03:00.0"}}, "C",
                  41, "0 3 match str::03:00.0"},
        MatchCase{"other_function_of_the_device", kModulePort, false, {{41, "LAN3", "03:00.1"}}, "LAN3", 41,
                  "0 2 match str::03:00"},
        // The bus pattern :00: occurs in :00:19.0, so the first entry on bus 0 wins.
        MatchCase{"first_entry_on_the_bus", "../../devices/pci0000:00/0000:00:19.0", false,
                  {{41, "LAN9", "00:1f.6"}, {9, "Slot 1", "00:1c.0"}}, "LAN9", 41, "0 1 match str::00:"},
        MatchCase{"function_plus_one", "../../devices/pci0000:00/0000:00:1c.4/0000:03:00.0", false,
                  {{9, "Slot 1", "00:1c.3"}}, "Slot 1", 9, "1 5 match str::00:1c.4"},
        MatchCase{"device_of_the_root_port", "../../devices/pci0000:00/0000:00:1c.4/0000:03:00.0", false,
                  {{9, "Slot 1", "00:1c.0"}}, "Slot 1", 9, "1 4 match str::00:1c"},
        MatchCase{"device_plus_one", kModulePort, false, {{9, "Slot 1", "00:1b.0"}}, "Slot 1", 9,
                  "1 3 match str::00:1c"},
        MatchCase{"bus_in_the_path", kModulePort, false, {{9, "Slot 8", "00:02.0"}}, "Slot 8", 9,
                  "1 2 match str::00:"},
        MatchCase{"bus_plus_one", kModulePort, false, {{9, "Slot 2", "02:05.0"}}, "Slot 2", 9, "1 1 match str::03:"},
        // ff + 1 is 100, not 00: it does not find the root port on bus 0.
        MatchCase{"bus_ff_does_not_wrap", kModulePort, false, {{9, "Slot 9", "ff:1f.0"}}, "", 0, nullptr},
        MatchCase{"platform_device", "../../devices/platform/soc/1c50000.ethernet", false,
                  {{9, "Slot 1", "00:1c.0"}, {41, "LAN1", "00:19.0"}}, "", 0, nullptr},
        // A USB adapter sits in no slot, even where its controller's location is a record.
        MatchCase{"usb_adapter", "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0", true,
                  {{41, "USB", "00:14.0"}}, "", 0, nullptr}),
    [](const ::testing::TestParamInfo<MatchCase> &p) { return std::string(p.param.name); });

class SlotStatistics : public velm::test::MachineTest {};

TEST_F(SlotStatistics, CountsDistinctDeviceIdsAndRecordsNoFifth) {
    fill_slot_table({{9, "Slot 1", "00:1c.0"}});
    // All six ports match Slot 1. 0x1001 comes twice, so 0x1001 to 0x1004 fill the four places
    // with the counts 2, 1, 1, 1. The sixth port's 0x1005 finds no place: it raises match_count to
    // 6 but leaves the recorded IDs alone, and the vendor stays 0x8088 from the fifth port.
    const uint32_t devices[] = {0x1001, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005};
    const uint32_t vendors[] = {0x8086, 0x8086, 0x8086, 0x8087, 0x8088, 0x8089};
    for (uint32_t i = 0; i < 6; ++i) {
        eth_device_entry &port = velm::test::port_at(i);
        velm::text::copy_text(port.device_path, kModulePort);
        port.device_id = devices[i];
        port.vendor_id = vendors[i];
        match_port_to_slot(velm::test::machine_state(), i);
    }
    const smbios_slot_entry &slot = velm::test::slot_at(0);
    EXPECT_EQ(slot.match_count, 6);
    EXPECT_EQ(slot.device_id_number, 4);
    EXPECT_EQ(std::vector<uint32_t>(slot.device_ids, slot.device_ids + 4),
              (std::vector<uint32_t>{0x1001, 0x1002, 0x1003, 0x1004}));
    EXPECT_EQ(std::vector<int>(slot.device_id_counts, slot.device_id_counts + 4), (std::vector<int>{2, 1, 1, 1}));
    EXPECT_EQ(slot.vendor_id, 0x8088u);  // of the port that added the latest recorded ID
    // The table next to the statistics is untouched.
    EXPECT_EQ(velm::test::slot_at(1).device_ids[0], 0u);
}

TEST_F(SlotStatistics, BusRanksCountUpWithinEachSystemSlot) {
    struct Port {
        const char *slot;
        uint8_t type, bus;
    };
    // Ranks start at 0 in each system slot and go up by one when the bus changes: buses 5, 5, 6, 6
    // in Slot A give 0, 0, 1, 1, and Slot B starts again with 0, 1. LAN1 is of type 41, an onboard
    // device in SMBIOS, and the last port has no slot, so neither is ranked in the trace.
    const Port ports[] = {{"Slot A", 9, 5}, {"Slot A", 9, 5}, {"Slot A", 9, 6}, {"Slot A", 9, 6},
                          {"Slot B", 9, 7}, {"Slot B", 9, 8}, {"LAN1", 41, 0},  {"", 0, 9}};
    for (uint32_t i = 0; i < 8; ++i) {
        velm::text::copy_text(velm::test::port_at(i).slot_name, ports[i].slot);
        velm::test::port_at(i).smbios_type = ports[i].type;
        velm::test::port_at(i).bus = ports[i].bus;
        // No rank expected here is 9, so a 0 read back from one of the first six ports was written
        // by the ranking and is not left over.
        velm::test::port_at(i).bus_order = 9;
    }
    velm::test::port_at(6).bus_order = 0;
    velm::test::port_at(7).bus_order = 0;
    velm::test::set_port_count(8);
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { assign_bus_high_low(velm::test::machine_state().ports); });
    std::vector<int> ranks;
    for (uint32_t i = 0; i < 8; ++i) ranks.push_back(velm::test::port_at(i).bus_order);
    EXPECT_EQ(ranks, (std::vector<int>{0, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(out, "\n0 0 1 1 \n0 1 \n");
}

class PortScan : public velm::test::MachineTest {
protected:
    const eth_device_entry &port(int i) const { return velm::test::port_at(i); }
    uint32_t ports() const { return velm::test::machine_state().ports.size(); }
};

TEST_F(PortScan, ListsOnlyInterfacesWithADeviceInPciOrder) {
    // The port on bus 3 is added before the one on bus 0, so the result shows the scan's own
    // order. The loopback, the bridge and the bond have no device behind them and are left out.
    machine.add_loopback();
    machine.add_pci_nic("eth9", "00:1c.0/03:00.0", {}, "00:00:00:00:00:09");
    machine.add_pci_nic("eth1", "00:19.0", {}, "00:00:00:00:00:01");
    machine.add_virtual_nic("br0", "00:00:00:00:00:0b");
    machine.add_bond("bond0", "00:00:00:00:00:0c");  // with the regular file bonding_masters
    ASSERT_EQ(scan(), VELM_OK);
    ASSERT_EQ(ports(), 2u);
    EXPECT_EQ(port(0).eth_name, "eth1");
    EXPECT_EQ(port(1).eth_name, "eth9");
}

TEST_F(PortScan, AnEvenFunctionOfABypassPairControlsIt) {
    PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A);
    // This design's pair is controlled elsewhere.
    PciFunctionSpec uncontrolled = PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x302E);
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", bypass, "00:00:00:00:03:00");
    machine.add_pci_nic("eth1", "00:1c.0/03:00.1", bypass, "00:00:00:00:03:01");
    machine.add_pci_nic("eth2", "00:1d.0/04:00.0", uncontrolled, "00:00:00:00:04:00");
    machine.add_pci_nic("eth3", "00:1d.0/04:00.1", uncontrolled, "00:00:00:00:04:01");
    ASSERT_EQ(scan(), VELM_OK);
    ASSERT_EQ(ports(), 4u);
    std::vector<int> features, controls;
    for (int i = 0; i < 4; ++i) {
        features.push_back(port(i).feature);
        controls.push_back(port(i).bypass_control);
    }
    EXPECT_EQ(features, (std::vector<int>{FEATURE_A_BYPASS, FEATURE_A_BYPASS, FEATURE_A_BYPASS, FEATURE_A_BYPASS}));
    // eth2 is an even function with the same feature as eth0 and still gets no mark: the design,
    // known by its IDs, counts as well as the function number.
    EXPECT_EQ(controls, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(port(0).model, "RXM-Z317");
    EXPECT_EQ(port(2).model, "I210_CO");
}

TEST_F(PortScan, AnUnknownPairKeepsFeatureZeroAndNoModel) {
    // An unknown pair is no error, and the port is still listed. Function 0 is even, but without a
    // bypass feature it gets no control mark.
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 0x0001), "00:00:00:00:00:01");
    ASSERT_EQ(scan(), VELM_OK);
    EXPECT_EQ(port(0).feature, 0);
    EXPECT_EQ(port(0).model, "");
    EXPECT_EQ(port(0).bypass_control, 0);
}

TEST_F(PortScan, SortSlotnameRanksBusesInSlotOrder) {
    // In PCI order eth0 on bus 3 would come first; by slot name the two ports of Slot A go ahead
    // of it. For eth1 the record of Slot B would also fit by device plus one, 1c + 1 = 1d, but the
    // full address in Slot A's record matches at a higher level.
    fill_slot_table({{9, "Slot B", "00:1c.0"}, {9, "Slot A", "00:1d.0"}});
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", {}, "00:00:00:00:03:00");
    machine.add_pci_nic("eth1", "00:1d.0/04:00.0", {}, "00:00:00:00:04:00");
    machine.add_pci_nic("eth2", "00:1d.0/04:00.0/05:00.0", {}, "00:00:00:00:05:00");
    velm::Options sorted;
    sorted.sort_slotname = true;
    ASSERT_EQ(scan(sorted), VELM_OK);
    ASSERT_EQ(ports(), 3u);
    EXPECT_EQ(port(0).eth_name, "eth1");
    EXPECT_EQ(port(1).eth_name, "eth2");
    EXPECT_EQ(port(2).eth_name, "eth0");
    EXPECT_EQ(port(0).bus_order, 0);
    EXPECT_EQ(port(1).bus_order, 1);
    // The rank starts again at 0 in Slot B, although the ports of Slot A on buses 4 and 5 come
    // before it.
    EXPECT_EQ(port(2).bus_order, 0);
}

// The table has no fixed size; the trace still marks the 512th port, once.
TEST_F(PortScan, KeepsEveryPortPast512) {
    std::string dir = machine.add_pci_function("00:1c.0/03:00.0", {});
    // eth0 to eth512 makes 513 interfaces, one past the mark. They share one PCI function and one
    // address, so only the name tells them apart.
    for (int i = 0; i < 513; ++i) machine.add_interface("eth" + std::to_string(i), dir, "00:00:00:00:00:01");
    g_debug_message_open = 1;
    velm_status rc = VELM_OK;
    std::string out = capture_stdout([&] { rc = scan(); });
    EXPECT_EQ(rc, VELM_OK);
    ASSERT_EQ(ports(), 513u);
    // Distinct names show that no port was overwritten or listed twice, which the count alone
    // would not.
    std::set<std::string> names;
    for (size_t i = 0; i < ports(); ++i) names.insert(port(i).eth_name);
    EXPECT_EQ(names.size(), 513u);
    EXPECT_EQ(names.count("eth512"), 1u);
    size_t at = out.find("Detect physical NIC ports are reaching max support number 512.\n");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(out.find("Detect physical", at + 1), std::string::npos);
}

// The module's bridge carries its subsystem IDs; its Ethernet functions and
// the USB adapter on its USB controller do not. A port whose own function
// carries them is one of its ports too. The scan reads each function once,
// whether for the port itself or for the ports below it.
TEST_F(PortScan, RecognisesRxmZ338PortsByTheDeviceAboveThem) {
    fill_slot_table({{9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"}});
    PciFunctionSpec module_bridge;
    // A type 1 header belongs to a bridge and has no subsystem ID registers like those of an
    // ordinary function, so the IDs are carried in a capability.
    module_bridge.header_type = 1;
    module_bridge.capabilities = {PciCapability::bridge_subsystem(MODULE_VENDOR_ID, 0x204A)};
    machine.add_pci_function("00:1c.0/03:00.0", module_bridge);
    PciFunctionSpec plain = PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 0x0001);
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0/04:00.0", plain, "00:00:00:00:04:00");
    machine.add_pci_nic("eth1", "00:1c.0/03:00.0/04:00.1", plain, "00:00:00:00:04:01");
    // The USB controller at 05:00.0 sits behind the module's bridge at 03:00.0, so recognising the
    // adapter means looking further up than the controller.
    machine.add_usb_nic("eth2", "00:1c.0/03:00.0/05:00.0", "usb3/3-1/3-1:1.0", 0x0bda, 0x8153, "00:00:00:00:05:00");
    // No module bridge is above this port; its own subsystem IDs make it one of the module's. eth4
    // carries 0x2043 instead and must get the model of that ID, with its panel name left empty.
    machine.add_pci_nic("eth3", "00:1d.0/06:00.0", PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x204A),
                        "00:00:00:00:06:00");
    machine.add_pci_nic("eth4", "00:1d.1/07:00.0", PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x2043),
                        "00:00:00:00:07:00");
    ASSERT_EQ(scan(), VELM_OK);
    ASSERT_EQ(ports(), 5u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(port(i).eth_name);
        EXPECT_EQ(port(i).model, "RXM-Z338");
        EXPECT_EQ(port(i).panel_name, "N/A");
        EXPECT_EQ(port(i).feature, FEATURE_NA);
    }
    EXPECT_EQ(port(0).eth_name, "eth0");
    EXPECT_EQ(port(2).eth_name, "eth2");
    EXPECT_EQ(port(2).slot_name, "Slot 1");  // a USB port, matched as the module's
    EXPECT_EQ(port(3).eth_name, "eth3");
    EXPECT_EQ(port(3).slot_name, "Slot 2");
    EXPECT_EQ(port(4).model, "RXM-Z304");
    EXPECT_EQ(port(4).panel_name, "");
}

TEST_F(PortScan, WithoutClassNetItListsNoPorts) {
    machine.add_pci_nic("eth0", "00:19.0", {}, "00:00:00:00:00:01");
    // Only the class directory goes, after the port was set up in it. Its absence counts as a
    // machine without ports and not as a failed scan.
    machine.remove("sys/class/net");
    EXPECT_EQ(scan(), VELM_OK);
    EXPECT_EQ(ports(), 0u);
}

}  // namespace
