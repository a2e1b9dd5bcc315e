// /sys/class/net as velm_open holds it: opened by the open, let go by the
// close or by a new system root, and the virtual interfaces its scan found.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "discovery/net_class.h"
#include "discovery/pci_probe.h"
#include "discovery/virtual_ports.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "tables/tables.h"

namespace {

using velm::discovery::held_net_class;
using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;

class NetClass : public velm::test::MachineTest {
protected:
    std::string mac_of(const char *name) {
        char mac[kMacAddressSize] = "unset";
        get_eth_device_mac_address(name, mac, sizeof mac);
        return mac;
    }

    std::set<std::string> virtual_interfaces() {
        std::set<std::string> names;
        for_each_virtual_interface(velm::test::machine_state(), nullptr, [&names](const char *name, const char *) { names.insert(name); });
        return names;
    }
};

TEST_F(NetClass, IsHeldFromOpenToClose) {
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:90:0b:00:00:01");
    EXPECT_EQ(held_net_class(), nullptr);
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_NE(held_net_class(), nullptr);
    EXPECT_EQ(mac_of("eth0"), "00:90:0b:00:00:01");
    EXPECT_EQ(velm_close(), VELM_OK);
    EXPECT_EQ(held_net_class(), nullptr);
}

// Held below one root, it does not stand for another's: what is read after a
// new root is set comes from the new machine.
TEST_F(NetClass, ANewSystemRootLetsItGo) {
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:90:0b:00:00:01");
    FakeMachine other;
    other.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:90:0b:00:00:02");
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_EQ(velm_set_system_root(other.root().c_str()), VELM_OK);
    EXPECT_EQ(held_net_class(), nullptr);
    EXPECT_EQ(mac_of("eth0"), "00:90:0b:00:00:02");
    EXPECT_EQ(virtual_interfaces(), std::set<std::string>{});
    other.add_virtual_nic("br1", "52:54:00:00:00:01");
    EXPECT_EQ(virtual_interfaces(), std::set<std::string>{"br1"});
}

// The report lists the virtual interfaces the scan met, those met after the
// 512th port among them.
TEST_F(NetClass, TheScanFindsVirtualInterfacesPast512Ports) {
    std::string dir = machine.add_pci_function("00:1c.0/03:00.0", {});
    std::set<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        machine.add_virtual_nic("br" + std::to_string(i), "52:54:00:00:00:01");
        expected.insert("br" + std::to_string(i));
    }
    for (int i = 0; i < 513; ++i) machine.add_interface("eth" + std::to_string(i), dir, "00:00:00:00:00:01");
    for (int i = 20; i < 40; ++i) {
        machine.add_virtual_nic("br" + std::to_string(i), "52:54:00:00:00:01");
        expected.insert("br" + std::to_string(i));
    }
    ASSERT_EQ(velm_open(), VELM_OK);
    EXPECT_EQ(velm::test::machine_state().ports.size(), 513u);
    EXPECT_EQ(virtual_interfaces(), expected);
}

}  // namespace
