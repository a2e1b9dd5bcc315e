// The name rules: what may name an interface or be an alternative name, and
// how slot-and-port, USB and location names are built.

#include "naming/name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velm::naming::alternative_name_problem;
using velm::naming::interface_name_problem;

// Checks the name rules as a table: a row holds a name and the exact text expected from
// interface_name_problem and from alternative_name_problem, with null for an accepted name. One
// parameterized test gives every row to both functions, so the two columns show where the rules
// part, which is in length and in the words "all" and "default". The tests after the table call
// the builders of slot-and-port, USB and location names directly and compare whole strings. No
// state passes from one test to another, so their order does not matter.
struct NameCase {
    std::string name;
    const char *as_interface;    // the rule broken, or null
    const char *as_alternative;  // the same for an alternative name
};

class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, TellTheRuleANameBreaks) {
    const NameCase &c = GetParam();
    const char *interface = interface_name_problem(c.name);
    const char *alternative = alternative_name_problem(c.name);
    // EXPECT_STREQ holds two null pointers equal but null and "" different, so an accepted name
    // must come back as null, not as an empty text.
    EXPECT_STREQ(interface, c.as_interface) << c.name;
    EXPECT_STREQ(alternative, c.as_alternative) << c.name;
}

// Space, tab and line feed share this text, so whitespace has to be told before the byte check: a
// tab is not printable ASCII either, and would otherwise get the other text.
const char *kWhitespace = "it contains whitespace";
const char *kNotAscii = "it contains a byte that is not printable ASCII";

// Rows at a limit come in pairs: 15 and 16 bytes for an interface, 127 and 128 for an alternative
// name. The last row breaks two rules, being 16 bytes long and not ASCII, and so fixes which is
// told: the byte rule goes before the length rule. "A\xff" "B" is written as two literals because
// a hexadecimal escape would take the B as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameRules,
    ::testing::Values(NameCase{"lan3", nullptr, nullptr}, NameCase{"MGMT", nullptr, nullptr},
                      NameCase{"P1-1", nullptr, nullptr}, NameCase{"wan_2.x+y", nullptr, nullptr},
                      NameCase{std::string(15, 'a'), nullptr, nullptr},
                      NameCase{std::string(16, 'a'), "it is longer than 15 bytes", nullptr},
                      NameCase{std::string(127, 'a'), "it is longer than 15 bytes", nullptr},
                      NameCase{std::string(128, 'a'), "it is longer than 15 bytes", "it is longer than 127 bytes"},
                      NameCase{"", "it is empty", "it is empty"}, NameCase{"LAN 1", kWhitespace, kWhitespace},
                      NameCase{"LAN\t1", kWhitespace, kWhitespace}, NameCase{"a/b", "it contains \"/\"", "it contains \"/\""},
                      NameCase{"a:b", "it contains \":\"", "it contains \":\""},
                      NameCase{"a%d", "it contains \"%\"", "it contains \"%\""},
                      NameCase{"a\\", "it contains \"\\\"", "it contains \"\\\""},
                      NameCase{"HA#1", "it contains \"#\"", "it contains \"#\""},
                      NameCase{"\"x\"", "it contains a double quote", "it contains a double quote"},
                      NameCase{"it's", "it contains a single quote", "it contains a single quote"},
                      NameCase{"W\xc3\xa4n", kNotAscii, kNotAscii}, NameCase{"A\xff" "B", kNotAscii, kNotAscii},
                      NameCase{"A\x7f", kNotAscii, kNotAscii}, NameCase{"A\x1b[2J", kNotAscii, kNotAscii},
                      NameCase{"1234", "it is all digits", "it is all digits"},
                      NameCase{".", "it is \".\" or \"..\"", "it is \".\" or \"..\""},
                      NameCase{"..", "it is \".\" or \"..\"", "it is \".\" or \"..\""}, NameCase{"...", nullptr, nullptr},
                      NameCase{"all", "it is \"all\" or \"default\"", nullptr},
                      NameCase{"default", "it is \"all\" or \"default\"", nullptr},
                      NameCase{"eth0", "it has the kernel's own form eth<number>",
                               "it has the kernel's own form eth<number>"},
                      NameCase{"eth12", "it has the kernel's own form eth<number>",
                               "it has the kernel's own form eth<number>"},
                      NameCase{"eth", nullptr, nullptr}, NameCase{"eth0a", nullptr, nullptr},
                      NameCase{"Eth0", nullptr, nullptr},
                      // Panel names as a configuration file gives them.
                      NameCase{"uplink-to-core1", nullptr, nullptr}, NameCase{"wan-1_a", nullptr, nullptr},
                      NameCase{"1a", nullptr, nullptr}, NameCase{"ALL", nullptr, nullptr},
                      NameCase{"WAN1\n", kWhitespace, kWhitespace},
                      NameCase{"eth0:1", "it contains \":\"", "it contains \":\""},
                      // Fifteen characters, sixteen bytes: "ö" is two, and not ASCII.
                      NameCase{"uplink-to-c\xc3\xb6re1", kNotAscii, kNotAscii}));

TEST(SlotAndPortNames, KeepTheDesignationsLettersAndDigits) {
    EXPECT_EQ(velm::naming::designation_part("Slot 1"), "slot1");
    EXPECT_EQ(velm::naming::designation_part("PCIe Slot 2 (x8)"), "pcieslot2x8");
    // Bytes outside ASCII are dropped one by one, not replaced, so the two bytes of "ä" leave
    // nothing between the w and the n.
    EXPECT_EQ(velm::naming::designation_part("W\xc3\xa4n-\xff"), "wn");
    // A designation without a letter or digit gives an empty part, which a caller has to expect.
    EXPECT_EQ(velm::naming::designation_part("  "), "");
    EXPECT_EQ(velm::naming::onboard_port_name("LAN3"), "lan3");
    EXPECT_EQ(velm::naming::onboard_port_name("Onboard LAN 1"), "onboardlan1");
}

TEST(SlotAndPortNames, NumberThePortsInHexadecimalAsTheDefaultPanelNames) {
    EXPECT_EQ(velm::naming::slot_port_name("Slot 1", 2), "slot1p2");
    // The port number is written in lower-case hexadecimal without padding: 10 becomes "a", and 16
    // becomes "10", which reads like a decimal ten.
    EXPECT_EQ(velm::naming::slot_port_name("Slot 1", 10), "slot1pa");
    EXPECT_EQ(velm::naming::slot_port_name("Slot 1", 16), "slot1p10");
    EXPECT_EQ(velm::naming::slot_port_name("Slot 1", 0), "slot1p0");
}

TEST(UsbPortNames, FollowThePortsAndLeaveOutTheBus) {
    EXPECT_EQ(velm::naming::usb_port_name("2-1:1.0"), "usbp1");
    EXPECT_EQ(velm::naming::usb_port_name("1-1.4:1.0"), "usbp1p4");
    // The port "01" is read as a number and loses its zero. Interface 2 adds "i2", while interface
    // 0 in the rows above adds nothing.
    EXPECT_EQ(velm::naming::usb_port_name("3-2.01:1.2"), "usbp2p1i2");
    // Not a USB interface's directory.
    EXPECT_EQ(velm::naming::usb_port_name("usb2"), "");
    EXPECT_EQ(velm::naming::usb_port_name("2-1"), "");
    // The part after the colon needs both numbers: "1" without ".0" is refused. The next two fail
    // on a port that is not a number and on an empty port between two dots.
    EXPECT_EQ(velm::naming::usb_port_name("2-1:1"), "");
    EXPECT_EQ(velm::naming::usb_port_name("2-x:1.0"), "");
    EXPECT_EQ(velm::naming::usb_port_name("2-1..2:1.0"), "");
}

TEST(LocationNames, AreDecimalWithUsbPortsAndSharedFunctions) {
    // The numbers go in as hexadecimal bus and device but come out decimal: 0x5e is 94. A last
    // argument of -1 adds no "d" part, while 1 adds "d1".
    EXPECT_EQ(velm::naming::location_name(0x5e, 0x00, 3, "", -1), "p94s0f3");
    // Each port of the USB path adds its own "u" part, so "2-1.4:1.0" gives "u1u4" after the
    // controller's p0s20f0; the USB bus number 2 is left out.
    EXPECT_EQ(velm::naming::location_name(0x00, 0x14, 0, "2-1.4:1.0", -1), "p0s20f0u1u4");
    EXPECT_EQ(velm::naming::location_name(0x01, 0x00, 0, "", 1), "p1s0f0d1");
    EXPECT_EQ(velm::naming::location_name(0xff, 0x1f, 7, "", -1), "p255s31f7");
}

}  // namespace
