/*
 * Feeds ports to parse_bypass_descriptor, which reads the bracketed descriptor in a slot name (a
 * letter, a bus, two switch channels and, for type 41, an MCU segment) into the port's bypass
 * fields. The table-driven cases check the field rules and the message for a bad field. The other
 * tests rearrange the I2C adapters of a made-up machine to see when an H port's bus is replaced by
 * the one Linux uses. The root adapter found is kept in g_x86_i2c_root_port_number, so within a
 * test an earlier call affects the later ones.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bypass/bypass_descriptor.h"
#include "harness/capture_stdout.h"
#include "harness/fake_i2c.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// The numbers are what the port holds afterwards, also when parsing stops early: fields before the
// bad one keep their values and the rest stay 0. An empty message means that nothing is printed.
struct DescriptorCase {
    const char *slot_name;
    uint8_t type;
    std::string message;
    char bypass_type;
    int bus, mux1, mux2, mcu_segment;
    int control;
};

void PrintTo(const DescriptorCase &c, std::ostream *os) { *os << c.slot_name << " type " << int(c.type); }

// A machine whose SMBus controller provides adapter i2c-0.
class BypassDescriptor : public velm::test::MachineTest {
protected:
    // The result is kept because the switch tests need it as the parent under which they hang
    // their channels.
    BypassDescriptor() {
        smbus_ = velm::test::add_i2c_adapter(machine, 0, "SMBus I801 adapter at 9000",
                                             machine.add_pci_function("00:1f.3"));
    }
    // The entry starts zeroed, so a field still 0 after parsing is one the parser did not store.
    eth_device_entry port(const char *slot_name, uint8_t type) {
        eth_device_entry p{};
        velm::text::copy_text(p.eth_name, "eth0");
        velm::text::copy_text(p.slot_name, slot_name);
        p.smbios_type = type;
        return p;
    }
    std::string smbus_;
};

class DescriptorFields : public BypassDescriptor, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(DescriptorFields, AreCheckedAndStored) {
    const DescriptorCase &c = GetParam();
    eth_device_entry p = port(c.slot_name, c.type);
    // A malformed descriptor still returns VELM_OK; it shows only in the message and in
    // bypass_control staying 0.
    std::string out = capture_stdout([&] { EXPECT_EQ(parse_bypass_descriptor(p), VELM_OK); });
    std::string expected = c.message.empty() ? "" : c.message + " String: " + c.slot_name + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(p.bypass_type, c.bypass_type);
    EXPECT_EQ(p.bypass_bus, c.bus);
    EXPECT_EQ(p.bypass_mux1, c.mux1);
    EXPECT_EQ(p.bypass_mux2, c.mux2);
    EXPECT_EQ(p.bypass_mcu_segment, c.mcu_segment);
    EXPECT_EQ(p.bypass_control, c.control);
}

const std::string kHB = "SMBIOS data wrong format. (H/B area)";
const std::string kBus = "SMBIOS data wrong format. (BUS)";
const std::string kMcu = "SMBIOS data wrong format. (MCU_SEGMENT)";

// Fields are checked from left to right. In "(B.3.8.255)" the B and the 3 are stored, then 8 is
// refused as a channel, so both channels and control stay 0. Channels up to 7 pass, as does 255
// for no switch, but -1 is refused there while a bus of -1 is stored as 255. Repeated dots count
// as one separator, as the LAN3 case shows. "(B)" without a dot fails on the letter, whereas "(B."
// gets as far as the bus. Segments 1 and 4 pass, 0 and 5 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorFields,
    ::testing::Values(
        DescriptorCase{"LAN1 (H.0.255.255.1)", 41, "", 'H', 0, 255, 255, 1, 1},
        DescriptorCase{"LAN3 (H..0...255.255..4)", 41, "", 'H', 0, 255, 255, 4, 1},
        // Type 9 reads no segment field; what follows field 4 is ignored.
        DescriptorCase{"Slot 2 (B.3.1.255)", 9, "", 'B', 3, 1, 255, 0, 1},
        DescriptorCase{"Slot 2 (B.3.7.0) rear", 9, "", 'B', 3, 7, 0, 0, 1},
        DescriptorCase{"Slot 2 (B.-1.255.255)", 9, "", 'B', 255, 255, 255, 0, 1},
        DescriptorCase{"Slot 2", 9, "", 0, 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (x8)", 9, kHB, 0, 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (h.0.255.255)", 9, kHB, 0, 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.256.255.255)", 9, kBus, 'B', 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B)", 9, kHB, 0, 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.", 9, kBus, 'B', 0, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.3.8.255)", 9, kBus, 'B', 3, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.3.254.255)", 9, kBus, 'B', 3, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.3.-1.255)", 9, kBus, 'B', 3, 0, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.3.2.9)", 9, kBus, 'B', 3, 2, 0, 0, 0},
        DescriptorCase{"Slot 3 (B.3.2)", 9, kBus, 'B', 3, 2, 0, 0, 0},
        DescriptorCase{"LAN1 (B.0.255.255.0)", 41, kMcu, 'B', 0, 255, 255, 0, 0},
        DescriptorCase{"LAN1 (B.0.255.255.5)", 41, kMcu, 'B', 0, 255, 255, 0, 0},
        DescriptorCase{"LAN1 (B.0.255.255)", 41, kMcu, 'B', 0, 255, 255, 0, 0}));

TEST_F(BypassDescriptor, TheRootAdapterLinuxUsesReplacesTheFirmwaresBus) {
    // Removing the directory takes the fixture's i2c-0 with it, so adapter 5 is the only candidate
    // left.
    machine.remove("sys/class/i2c-adapter");
    velm::test::add_i2c_adapter(machine, 5, "SMBus I801 adapter at f000", machine.add_pci_function("00:1f.4"));
    eth_device_entry p = port("LAN1 (H.0.255.255.1)", 41);
    g_debug_message_open = 1;
    std::string out = capture_stdout([&] { EXPECT_EQ(parse_bypass_descriptor(p), VELM_OK); });
    EXPECT_EQ(p.bypass_bus, 5);
    EXPECT_NE(out.find("x86 I2C root port number (5) is different than BIOS assigned value (0).\n"
                       "Use x86 I2C root port number: 5\n"),
              std::string::npos)
        << out;
    // The summary shows the bus after the replacement, 5 and not the 0 of the slot name. The table
    // cases expect no output on success, so this line depends on the debug switch.
    EXPECT_NE(out.find("Advanced LAN Bypass setting: TYPE: H, BUS: 5.255.255, MCU_SEGMENT: 1, smbios type: 41\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_x86_i2c_root_port_number, 5);
}

TEST_F(BypassDescriptor, WithoutARootAdapterTheFirmwaresBusStays) {
    machine.remove("sys/class/i2c-adapter");
    // An empty directory is a lookup that finds nothing, and the port keeps its bus; a missing
    // directory would make the call fail instead.
    machine.make_dir("sys/class/i2c-adapter");
    eth_device_entry first = port("LAN1 (H.3.255.255.1)", 41);
    eth_device_entry second = port("LAN2 (H.4.255.255.2)", 41);
    g_debug_message_open = 1;
    std::string out = capture_stdout([&] {
        EXPECT_EQ(parse_bypass_descriptor(first), VELM_OK);
        EXPECT_EQ(parse_bypass_descriptor(second), VELM_OK);
    });
    EXPECT_EQ(first.bypass_bus, 3);
    EXPECT_EQ(second.bypass_bus, 4);
    const std::string none = "No x86 I2C root port match exist pattern. Use BIOS assigned root port number (3).\n";
    EXPECT_NE(out.find(none), std::string::npos) << out;
    // The search is for the start of the message, not the whole of it, because a second lookup
    // would name bus 4 and slip past a search for the full text.
    EXPECT_EQ(out.find("No x86 I2C root port", out.find(none) + 1), std::string::npos) << "looked up only once";
}

TEST_F(BypassDescriptor, TheSecondAdapterNameIsTriedWhenTheFirstIsMissing) {
    machine.remove("sys/class/i2c-adapter");
    // The adapter name differs from the fixture's SMBus one, and its number from the bus in the
    // slot name, so a bus of 2 can only come from matching this second name.
    velm::test::add_i2c_adapter(machine, 2, "Synopsys DesignWare I2C adapter", machine.add_pci_function("00:15.0"));
    eth_device_entry p = port("LAN1 (H.0.255.255.1)", 41);
    ASSERT_EQ(parse_bypass_descriptor(p), VELM_OK);
    EXPECT_EQ(p.bypass_bus, 2);
}

TEST_F(BypassDescriptor, SwitchChannelsLinuxExposesFoldIntoTheBus) {
    // Adapter 9 stands for channel 2 of a switch on adapter 0. The descriptor's 0.2.255 therefore
    // becomes bus 9 with no channel left to select, and mux1 turns into 255.
    velm::test::add_i2c_mux_channel(machine, 9, 0, smbus_, 2);
    eth_device_entry folded = port("LAN1 (H.0.2.255.1)", 41);
    ASSERT_EQ(parse_bypass_descriptor(folded), VELM_OK);
    EXPECT_EQ(folded.bypass_bus, 9);
    EXPECT_EQ(folded.bypass_mux1, 255);

    // A second switch behind the folded one, exposed on adapter 9.
    velm::test::add_i2c_mux_channel(machine, 14, 9, smbus_ + "/0-0070/i2c-9", 5);
    // Folding goes one switch at a time: bus 0 through channel 2 gives 9, then bus 9 through
    // channel 5 gives 14. Both channels end as 255.
    eth_device_entry both = port("LAN2 (H.0.2.5.2)", 41);
    ASSERT_EQ(parse_bypass_descriptor(both), VELM_OK);
    EXPECT_EQ(both.bypass_bus, 14);
    EXPECT_EQ(both.bypass_mux1, 255);
    EXPECT_EQ(both.bypass_mux2, 255);

    // A switch Linux does not expose keeps its channel for the control tool.
    eth_device_entry kept = port("LAN3 (H.0.3.255.3)", 41);
    ASSERT_EQ(parse_bypass_descriptor(kept), VELM_OK);
    EXPECT_EQ(kept.bypass_bus, 0);
    EXPECT_EQ(kept.bypass_mux1, 3);
}

TEST_F(BypassDescriptor, BmcPortsKeepTheFirmwaresNumbers) {
    // This channel matches the descriptor's bus 3 and channel 1, so an H port would fold it into
    // bus 9. The B port must not, since its numbers are not Linux adapter numbers.
    velm::test::add_i2c_mux_channel(machine, 9, 3, smbus_, 1);
    eth_device_entry p = port("Slot 2 (B.3.1.255)", 9);
    ASSERT_EQ(parse_bypass_descriptor(p), VELM_OK);
    EXPECT_EQ(p.bypass_bus, 3);
    EXPECT_EQ(p.bypass_mux1, 1);
    EXPECT_EQ(g_x86_i2c_root_port_number, -1);  // no lookup for the BMC
}

TEST_F(BypassDescriptor, NoAdapterDirectoryIsAnError) {
    machine.remove("sys/class/i2c-adapter");
    eth_device_entry p = port("LAN1 (H.0.255.255.1)", 41);
    // Unlike a bad descriptor, this fails the call, and the error is printed without the debug
    // switch.
    std::string out = capture_stdout([&] { EXPECT_EQ(parse_bypass_descriptor(p), VELM_ERR_OPEN_DIR); });
    EXPECT_EQ(out, "Error: Cannot access /sys/class/i2c-adapter\n");
}

// A failed lookup is no lookup: the next open, with the adapters back, finds the root.
TEST_F(BypassDescriptor, AFailedLookupIsMadeAgainLater) {
    machine.remove("sys/class/i2c-adapter");
    eth_device_entry first = port("LAN1 (H.0.255.255.1)", 41);
    capture_stdout([&] { EXPECT_EQ(parse_bypass_descriptor(first), VELM_ERR_OPEN_DIR); });
    // Minus one means that no lookup has been made. Were the failure recorded as a result, the
    // second call would skip the search and keep bus 0.
    EXPECT_EQ(g_x86_i2c_root_port_number, -1);

    velm::test::add_i2c_adapter(machine, 5, "SMBus I801 adapter at f000", machine.add_pci_function("00:1f.4"));
    eth_device_entry again = port("LAN1 (H.0.255.255.1)", 41);
    ASSERT_EQ(parse_bypass_descriptor(again), VELM_OK);
    EXPECT_EQ(again.bypass_bus, 5);
}

}  // namespace
