// The scan's module fix-ups: RXM-Z338 ports found through the PCI device
// above them, and the corrections over the ordered port table.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/pci_config.h"
#include "harness/capture_stdout.h"
#include "harness/fake_machine.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "modules/controller_fixups.h"
#include "modules/module_vendor.h"
#include "modules/rxm_z338.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;
using velm::test::PciCapability;
using velm::test::PciFunctionSpec;

constexpr uint16_t kZ338 = 0x204A;

// A bridge whose subsystem IDs sit in capability 0x0D.
PciFunctionSpec bridge_with_ids(uint16_t subsystem_vendor, uint16_t subsystem_device) {
    PciFunctionSpec spec;
    spec.device = 0x8232;
    spec.header_type = 1;
    spec.driver = "pcieport";
    spec.capabilities = {PciCapability::bridge_subsystem(subsystem_vendor, subsystem_device)};
    return spec;
}

class RxmZ338 : public velm::test::MachineTest {
protected:
    // Port 0 with this device path and values the check must not disturb
    // unless it recognises the module.
    eth_device_entry &port_at(const std::string &device_path) {
        eth_device_entry &port = velm::test::port_at(0);
        velm::text::copy_text(port.eth_name, "eth0");
        velm::text::copy_text(port.device_path, device_path);
        velm::text::copy_text(port.model, "before");
        velm::text::copy_text(port.panel_name, "");
        port.feature = FEATURE_A_BYPASS;
        return port;
    }
    // The check with a reader of its own, which has read no function yet.
    static int32_t identify(uint32_t index) {
        PciSubsystemIds subsystem_ids;
        return identify_rxm_z338(velm::test::machine_state(), index, subsystem_ids);
    }
};

// The module's USB interfaces hang off a USB controller with IDs of its own;
// the module's IDs are on the bridge above it, which the walk reaches after
// the controller.
TEST_F(RxmZ338, RecognisedThroughTheBridgeAboveTheUsbController) {
    machine.add_pci_function("00:1c.0/01:00.0", bridge_with_ids(MODULE_VENDOR_ID, kZ338));
    PciFunctionSpec xhci = PciFunctionSpec::nic(0x1912, 0x0015, 0x1912, 0x0015, "xhci_hcd");
    machine.add_pci_function("00:1c.0/01:00.0/02:00.0", xhci);
    eth_device_entry &port =
        port_at("../../devices/pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0/usb3/3-1/3-1:1.0");
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(identify(0), 1); });
    EXPECT_EQ(port.model, "RXM-Z338");
    EXPECT_EQ(port.panel_name, "N/A");
    EXPECT_EQ(port.feature, FEATURE_NA);

    // The controller first, then the bridge; the root port is never reached.
    char bridge_ids[32];
    std::snprintf(bridge_ids, sizeof bridge_ids, "0 %x 204a!\n", MODULE_VENDOR_ID);
    size_t controller = out.find("check 02:00.0\n02\n00\n0\nBUS:DEV.FUN: 2 0 0\n0 1912 15!\n");
    size_t bridge = out.find("check 01:00.0\n01\n00\n0\nBUS:DEV.FUN: 1 0 0\n");
    EXPECT_NE(controller, std::string::npos) << out;
    EXPECT_NE(bridge, std::string::npos) << out;
    EXPECT_LT(controller, bridge) << out;
    // The capability search's own trace stands between.
    EXPECT_NE(out.find(bridge_ids, bridge), std::string::npos) << out;
    EXPECT_EQ(out.find("check 00:1c.0"), std::string::npos) << out;

    // The scan may ask again: same answer, same values.
    velm::text::copy_text(port.panel_name, "changed");
    g_debug_message_open = 0;
    EXPECT_EQ(identify(0), 1);
    EXPECT_EQ(port.model, "RXM-Z338");
    EXPECT_EQ(port.panel_name, "N/A");
    EXPECT_EQ(port.feature, FEATURE_NA);
}

TEST_F(RxmZ338, OtherDevicesLeaveThePortAsItWas) {
    // The module's vendor with another device ID, an unreadable function
    // (no config file) and a root port without the capability.
    machine.add_pci_function("00:1c.0/01:00.0", bridge_with_ids(MODULE_VENDOR_ID, 0x2049));
    eth_device_entry &port = port_at("../../devices/pci0000:00/0000:00:1c.0/0000:01:00.0/0000:02:00.0");
    EXPECT_EQ(identify(0), 0);
    EXPECT_EQ(port.model, "before");
    EXPECT_EQ(port.panel_name, "");
    EXPECT_EQ(port.feature, FEATURE_A_BYPASS);
}

// Only PCI domain 0 is read: a component of domain 1 with the same bus,
// device and function as the module's bridge in domain 0 is stepped over.
TEST_F(RxmZ338, ComponentsOfAnotherDomainAreNeverRead) {
    machine.add_pci_function("00:1c.0", bridge_with_ids(MODULE_VENDOR_ID, kZ338));
    eth_device_entry &port = port_at("../../devices/pci0001:00/0001:00:1c.0/0001:03:00.0");
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(identify(0), 0); });
    EXPECT_EQ(out.find("check "), std::string::npos) << out;
    EXPECT_EQ(port.model, "before");
}

// Of a long path only the first 30 components are looked at.
TEST_F(RxmZ338, OnlyTheFirstThirtyComponentsAreExamined) {
    machine.add_pci_function("00:1c.0", bridge_with_ids(MODULE_VENDOR_ID, kZ338));
    auto path_with_module_at = [](int component) {
        std::string path = "../../devices/pci0000:00";  // components 1 to 4
        for (int i = 5; i < component; ++i) path += "/x" + std::to_string(i);
        return path + "/0000:00:1c.0/0000:03:00.0";
    };
    port_at(path_with_module_at(30));
    EXPECT_EQ(identify(0), 1);
    eth_device_entry &port = port_at(path_with_module_at(31));
    EXPECT_EQ(identify(0), 0);
    EXPECT_EQ(port.model, "before");
}

// The controller fix-ups, over a port table filled by hand in scan order.
struct PortSpec {
    uint32_t device;
    uint8_t bus;
    uint8_t fun;
    uint32_t subsystem_device;
    const char *model;
    uint8_t feature;
    uint8_t bypass_control = 0;
    uint32_t vendor = 0x8086;
};

struct Result {
    std::string model;
    int feature;
    int bypass_control;
    bool operator==(const Result &) const = default;
};

void PrintTo(const Result &r, std::ostream *os) {
    *os << "{" << r.model << ", " << r.feature << ", " << r.bypass_control << "}";
}

class ControllerFixups : public velm::test::MachineTest {
protected:
    eth_device_entry &add(const PortSpec &s) {
        eth_device_entry &p = velm::test::machine_state().ports.emplace_back();
        p.vendor_id = s.vendor;
        p.device_id = s.device;
        p.bus = s.bus;
        p.fun = s.fun;
        p.subsystem_vendor_id = MODULE_VENDOR_ID;
        p.subsystem_device_id = s.subsystem_device;
        velm::text::copy_text(p.model, s.model);
        p.feature = s.feature;
        p.bypass_control = s.bypass_control;
        return p;
    }
    void add_all(const std::vector<PortSpec> &ports) {
        for (const PortSpec &s : ports) add(s);
    }
    static std::vector<Result> results() {
        std::vector<Result> r;
        for (uint32_t i = 0; i < velm::test::machine_state().ports.size(); ++i) {
            const eth_device_entry &p = velm::test::port_at(i);
            r.push_back({p.model, p.feature, p.bypass_control});
        }
        return r;
    }
};

// Four functions, the first naming the 1PPS design: the model reaches every
// function, the signal only the first.
TEST_F(ControllerFixups, SpreadingOfThe1ppsDesignGivesTheOthersNA) {
    add_all({{0x1572, 5, 0, 0x3031, "X710_FI", FEATURE_1PPS},
             {0x1572, 5, 1, 0, "", 0},
             {0x1572, 5, 2, 0, "", 0},
             {0x1572, 5, 3, 0, "", 0}});
    apply_controller_fixups(velm::test::machine_state().ports);
    EXPECT_EQ(results(), (std::vector<Result>{
                             {"X710_FI", FEATURE_1PPS, 0},
                             {"X710_FI", FEATURE_NA, 0},
                             {"X710_FI", FEATURE_NA, 0},
                             {"X710_FI", FEATURE_NA, 0},
                         }));
}

// With a bypass first function each follower takes A_BYPASS, and the even
// ones stand for their pair; an odd one loses a mark it had.
TEST_F(ControllerFixups, SpreadingABypassMarksTheEvenFunctions) {
    add_all({{0x1572, 6, 0, 0x0027, "RXM-Z333", FEATURE_A_BYPASS, 1},
             {0x1572, 6, 1, 0, "", 0, 1},
             {0x1572, 6, 2, 0, "", 0},
             {0x1572, 6, 3, 0, "", 0}});
    apply_controller_fixups(velm::test::machine_state().ports);
    EXPECT_EQ(results(), (std::vector<Result>{
                             {"RXM-Z333", FEATURE_A_BYPASS, 1},
                             {"RXM-Z333", FEATURE_A_BYPASS, 0},
                             {"RXM-Z333", FEATURE_A_BYPASS, 1},
                             {"RXM-Z333", FEATURE_A_BYPASS, 0},
                         }));
}

// A follower with an ID of its own keeps its values and the spreading goes
// on past it, but no further than three entries after the first function.
// The bypass marks show how far the first function reached: the follower
// spreads its own 1PPS design afterwards, which never touches a mark.
TEST_F(ControllerFixups, SpreadingSkipsAFollowerWithItsOwnIdAndStopsAfterThreeEntries) {
    add_all({{0x1572, 7, 0, 0x0027, "RXM-Z333", FEATURE_A_BYPASS, 1},
             {0x1572, 7, 1, 0x3031, "X710_FI", FEATURE_1PPS},
             {0x1572, 7, 2, 0, "", 0},
             {0x1572, 7, 3, 0, "", 0, 1},
             {0x1572, 7, 4, 0, "", 0}});
    apply_controller_fixups(velm::test::machine_state().ports);
    EXPECT_EQ(results(), (std::vector<Result>{
                             {"RXM-Z333", FEATURE_A_BYPASS, 1},
                             {"X710_FI", FEATURE_1PPS, 0},
                             {"X710_FI", FEATURE_NA, 1},  // reached by the first function, then by the second
                             {"X710_FI", FEATURE_NA, 0},  // the first function cleared its mark (odd)
                             {"X710_FI", FEATURE_NA, 0},  // beyond the first function's three entries
                         }));
}

TEST_F(ControllerFixups, SpreadingReachesNoMoreThanThreeFollowers) {
    add_all({{0x1583, 8, 0, 0x3031, "X710_FI", FEATURE_1PPS},
             {0x1583, 8, 1, 0, "", 0},
             {0x1583, 8, 2, 0, "", 0},
             {0x1583, 8, 3, 0, "", 0},
             {0x1583, 8, 4, 0, "", 0}});
    apply_controller_fixups(velm::test::machine_state().ports);
    EXPECT_EQ(results()[3], (Result{"X710_FI", FEATURE_NA, 0}));
    EXPECT_EQ(results()[4], (Result{"", 0, 0}));
}

// An entry on another bus, or of another controller, ends the spreading: the
// entries after it are not reached even when they match.
TEST_F(ControllerFixups, AnotherBusOrControllerEndsTheSpreading) {
    add_all({{0x1589, 9, 0, 0x3031, "X710_FI", FEATURE_1PPS},
             {0x1589, 10, 0, 0, "", 0},
             {0x1589, 9, 1, 0, "", 0},
             {0x1572, 11, 0, 0x3031, "X710_FI", FEATURE_1PPS},
             {0x1583, 11, 1, 0, "", 0},
             {0x1572, 11, 2, 0, "", 0}});
    apply_controller_fixups(velm::test::machine_state().ports);
    EXPECT_EQ(results(), (std::vector<Result>{
                             {"X710_FI", FEATURE_1PPS, 0},
                             {"", 0, 0},
                             {"", 0, 0},
                             {"X710_FI", FEATURE_1PPS, 0},
                             {"", 0, 0},
                             {"", 0, 0},
                         }));
}

struct SpreadCase {
    const char *name;
    uint32_t vendor;
    uint32_t device;
    uint32_t first_subsystem_device;
    bool spreads;
};

void PrintTo(const SpreadCase &c, std::ostream *os) { *os << c.name; }

class SpreadingControllers : public ControllerFixups, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadingControllers, OnlyTheThreeControllersWithAnIdOnTheFirstFunctionSpread) {
    const SpreadCase &c = GetParam();
    add({c.device, 5, 0, c.first_subsystem_device, "FIRST", FEATURE_NA, 0, c.vendor});
    add({c.device, 5, 1, 0, "", 0, 0, c.vendor});
    apply_controller_fixups(velm::test::machine_state().ports);
    const Result expected = c.spreads ? Result{"FIRST", FEATURE_NA, 0} : Result{"", 0, 0};
    EXPECT_EQ(results()[1], expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpreadingControllers,
                         ::testing::Values(SpreadCase{"x1572", 0x8086, 0x1572, 0x3029, true},
                                           SpreadCase{"x1583", 0x8086, 0x1583, 0x3029, true},
                                           SpreadCase{"x1589", 0x8086, 0x1589, 0x3029, true},
                                           SpreadCase{"other_device", 0x8086, 0x1521, 0x3029, false},
                                           SpreadCase{"other_vendor", 0x8087, 0x1572, 0x3029, false},
                                           SpreadCase{"first_without_id", 0x8086, 0x1572, 0, false}),
                         [](const ::testing::TestParamInfo<SpreadCase> &p) { return std::string(p.param.name); });

// The ports of design 0x3037 on these two controllers have no bypass.
TEST_F(ControllerFixups, Design3037OnItsTwoControllersLosesTheBypass) {
    add_all({{0x1898, 1, 0, 0x3037, "E822_FI_CO", FEATURE_A_BYPASS},
             {0x1892, 2, 0, 0x3037, "E822_FI_CO", FEATURE_A_BYPASS},
             {0x1893, 3, 0, 0x3037, "E822_FI_CO", FEATURE_A_BYPASS},
             {0x1898, 4, 0, 0x3026, "X553_CO", FEATURE_A_BYPASS},
             {0x1898, 5, 0, 0x3037, "E822_FI_CO", FEATURE_A_BYPASS, 0, 0x8087}});
    apply_controller_fixups(velm::test::machine_state().ports);
    std::vector<Result> r = results();
    EXPECT_EQ(r[0].feature, FEATURE_NA);
    EXPECT_EQ(r[1].feature, FEATURE_NA);
    EXPECT_EQ(r[2].feature, FEATURE_A_BYPASS);
    EXPECT_EQ(r[3].feature, FEATURE_A_BYPASS);
    EXPECT_EQ(r[4].feature, FEATURE_A_BYPASS);
}

// Ports of design 0x3043 that share one bypass descriptor: only the lowest
// bus keeps the mark, wherever the ports stand in the table.
TEST_F(ControllerFixups, OneControllingPortPerDescriptorOfDesign3043) {
    auto bypass = [](eth_device_entry &p, uint8_t bus, uint8_t mcu_segment) {
        p.bypass_type = 'H';
        p.bypass_bus = bus;
        p.bypass_mux1 = 255;
        p.bypass_mux2 = 255;
        p.bypass_mcu_segment = mcu_segment;
    };
    bypass(add({0x125c, 4, 0, 0x3043, "I226_CO", FEATURE_A_BYPASS_I2C, 1}), 0, 1);
    bypass(add({0x125c, 3, 0, 0x3043, "I226_CO", FEATURE_A_BYPASS_I2C, 1}), 0, 1);
    // Another segment of the same controller.
    bypass(add({0x125c, 5, 0, 0x3043, "I226_CO", FEATURE_A_BYPASS_I2C, 1}), 0, 2);
    // Same descriptor on a higher bus, but another design.
    bypass(add({0x125c, 6, 0, 0x3033, "WX1860A4_CO", FEATURE_A_BYPASS_I2C, 1}), 0, 1);
    apply_controller_fixups(velm::test::machine_state().ports);
    std::vector<Result> r = results();
    EXPECT_EQ(r[0].bypass_control, 0);  // bus 4
    EXPECT_EQ(r[1].bypass_control, 1);  // bus 3
    EXPECT_EQ(r[2].bypass_control, 1);
    EXPECT_EQ(r[3].bypass_control, 1);
}

}  // namespace
