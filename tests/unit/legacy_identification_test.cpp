/*
 * Checks how a module gets a name from its controllers alone, first for single lookups and then
 * for the pass over the tables. A lookup takes a vendor, device IDs and how often each occurs, and
 * gives a model name and a feature. The pass stores these in the slot entries and then hands them
 * to ports that have the same slot name and no model yet. The lookup tests need no machine; the
 * pass tests fill the slot and port tables by hand.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "modules/legacy_identification.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

// A lookup and its result: d0 occurs n0 times, d1 occurs n1 times, and d1 of 0 means no second
// controller. An empty name means that no rule fits.
struct LegacyCase {
    uint32_t vendor;
    uint32_t d0, d1;
    uint8_t n0, n1;
    const char *name;
    uint8_t feature;
};

// Shows a case by its IDs and counts in failure messages. The counts are cast to int because a
// uint8_t would be printed as a character.
void PrintTo(const LegacyCase &c, std::ostream *os) {
    *os << std::hex << c.vendor << " " << c.d0 << "x" << std::dec << int(c.n0) << " " << std::hex << c.d1 << "x"
        << std::dec << int(c.n1);
}

class LegacyRule : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyRule, NamesTheSlotFromItsControllers) {
    const LegacyCase &c = GetParam();
    uint32_t ids[4] = {c.d0, c.d1, 0, 0};
    uint32_t counts[4] = {c.n0, c.n1, 0, 0};
    // No rule gives 99, so the check below also proves that the feature is written, as 0, when no
    // name is found.
    uint8_t feature = 99;
    const char *name = velm_get_model_name_func_for_legacy(c.vendor, ids, counts, &feature);
    // The empty name is a real empty string: a null pointer would fail this comparison.
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(feature, c.feature);
}

// The count decides as much as the ID: 0x1521 alone is a different model for 2, 4 and 8, and
// 0x1522 has no name for 6. The order matters too, as the pair 0x1522, 0x1521 is expected with 4
// of each. The same 0x1521 with 8 under vendor 0x14E4 gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, LegacyRule,
    ::testing::Values(LegacyCase{0x8086, 0x10E6, 0, 2, 0, "QTEX-Z351", 8}, LegacyCase{0x8086, 0x10E6, 0, 4, 0, "QTEX-Z351", 8},
                      LegacyCase{0x8086, 0x10E6, 0, 8, 0, "", 0}, LegacyCase{0x8086, 0x10C9, 0, 4, 0, "QTEX-Z352", 4},
                      LegacyCase{0x8086, 0x10FB, 0, 2, 0, "QTEX-Z353/RXM-Z322/Z323", 0},
                      LegacyCase{0x8086, 0x10FB, 0, 4, 0, "RXM-Z330", 8},
                      LegacyCase{0x8086, 0x1572, 0, 4, 0, "RXM-Z321/Z331/Z333", 0},
                      LegacyCase{0x8086, 0x1572, 0, 2, 0, "RXM-Z324/Z325", 0},
                      LegacyCase{0x8086, 0x1583, 0, 2, 0, "RXM-Z332/Z334", 0},
                      LegacyCase{0x8086, 0x1521, 0x1522, 2, 2, "RXM-Z305", 4},
                      LegacyCase{0x8086, 0x1522, 0x1521, 4, 4, "RXM-Z315/Z318", 0},
                      // A second controller with other counts: no name.
                      LegacyCase{0x8086, 0x1521, 0x1522, 4, 2, "", 0},
                      // Any second device counts as a second controller.
                      LegacyCase{0x8086, 0x1521, 0x10FB, 2, 2, "RXM-Z305", 4},
                      LegacyCase{0x8086, 0x1521, 0, 4, 0, "RXM-Z301/Z309/Z310", 0},
                      LegacyCase{0x8086, 0x1521, 0, 2, 0, "RXM-Z306", 8},
                      LegacyCase{0x8086, 0x1521, 0, 8, 0, "RXM-Z313/Z316/Z317", 0},
                      LegacyCase{0x8086, 0x1522, 0, 4, 0, "RXM-Z302/Z308", 0},
                      LegacyCase{0x8086, 0x1522, 0, 2, 0, "RXM-Z307", 8},
                      LegacyCase{0x8086, 0x1522, 0, 8, 0, "RXM-Z314/Z319", 8},
                      LegacyCase{0x8086, 0x1522, 0, 6, 0, "", 0}, LegacyCase{0x8086, 0x10D3, 0, 2, 0, "", 0},
                      LegacyCase{0x14E4, 0x1521, 0, 8, 0, "", 0}, LegacyCase{0, 0, 0, 0, 0, "", 0}));

// The printed ID has the device in the upper half and the vendor in the lower: 0x1521 and 0x15B3
// give 0x152115b3.
TEST(LegacyRuleDebug, ShowsTheIdAndAnUnknownVendor) {
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    uint32_t ids[4] = {0x1521, 0, 0, 0};
    uint32_t counts[4] = {8, 0, 0, 0};
    uint8_t feature = 0;
    std::string out =
        velm::test::capture_stdout([&] { velm_get_model_name_func_for_legacy(0x15B3, ids, counts, &feature); });
    EXPECT_EQ(out, "id (0x152115b3)\nUnknown vendor_id (0x15b3)\n");
    // There is no fixture to clean up, so the debug switch is put back here; left on, it would add
    // lines to the output of later tests.
    velm::test::reset_library_state();
}

class LegacyPass : public velm::test::MachineTest {
protected:
    // Adds a slot entry with vendor 0x8086. The number of IDs follows from d1: 2 when it is given,
    // otherwise 1.
    smbios_slot_entry &slot(const char *name, uint8_t type, uint32_t d0, uint8_t n0, uint32_t d1 = 0, uint8_t n1 = 0) {
        smbios_slot_entry &s = velm::test::machine_state().slots.emplace_back();
        velm::text::copy_text(s.slot_name, name);
        s.type = type;
        s.vendor_id = 0x8086;
        s.device_ids[0] = d0;
        s.device_id_counts[0] = n0;
        s.device_ids[1] = d1;
        s.device_id_counts[1] = n1;
        s.device_id_number = d1 != 0 ? 2 : 1;
        return s;
    }
    // By default the port has no model, which is the state in which the pass may name it.
    eth_device_entry &port(const char *slot_name, const char *model = "", uint8_t feature = 0) {
        eth_device_entry &p = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(p.slot_name, slot_name);
        velm::text::copy_text(p.model, model);
        p.feature = feature;
        return p;
    }
};

// Port a loses its configured feature 2 because the slot's name brings feature 0 along. Port d
// keeps its 4, since 4 and 2 controllers fit no rule and a slot without a name changes nothing.
TEST_F(LegacyPass, PortsWithoutACatalogueNameTakeTheSlotsName) {
    smbios_slot_entry &eight = slot("Slot 1", 9, 0x1521, 8);
    smbios_slot_entry &hybrid = slot("Slot 2", 9, 0x1521, 2, 0x1522, 2);
    smbios_slot_entry &unnamed = slot("Slot 3", 9, 0x1521, 4, 0x1522, 2);
    smbios_slot_entry &onboard = slot("LAN1", 41, 0x1521, 2);
    eth_device_entry &a = port("Slot 1", "", 2);  // a configured feature gives way to the legacy one
    eth_device_entry &b = port("Slot 1", "RXM-Z337", 8);  // named by the catalogue: kept
    eth_device_entry &c = port("Slot 2");
    eth_device_entry &d = port("Slot 3", "", 4);
    eth_device_entry &e = port("LAN1");

    EXPECT_EQ(velm_handle_legacy_RXM(velm::test::machine_state()), 0);
    EXPECT_EQ(eight.module_model, "RXM-Z313/Z316/Z317");
    EXPECT_EQ(hybrid.module_model, "RXM-Z305");
    EXPECT_EQ(hybrid.module_feature, 4);
    EXPECT_EQ(unnamed.module_model, "");
    EXPECT_EQ(onboard.module_model, "");  // onboard records never get a legacy name
    EXPECT_EQ(a.model, "RXM-Z313/Z316/Z317");
    EXPECT_EQ(a.feature, 0);
    EXPECT_EQ(b.model, "RXM-Z337");
    EXPECT_EQ(b.feature, 8);
    EXPECT_EQ(c.model, "RXM-Z305");
    EXPECT_EQ(c.feature, 4);
    EXPECT_EQ(d.model, "");
    EXPECT_EQ(d.feature, 4);
    EXPECT_EQ(e.model, "");
}

// Two entries share a name and the first stays without a model, as 0x1572 has no rule for 6. The
// search must go on past it to the second, whose 4 controllers do have one.
TEST_F(LegacyPass, OnlyTheFirstNamedSlotOfANameCounts) {
    slot("Slot 1", 9, 0x1572, 6);  // no rule fits: empty, skipped by the ports
    smbios_slot_entry &second = slot("Slot 1", 9, 0x1572, 4);
    eth_device_entry &p = port("Slot 1");
    velm_handle_legacy_RXM(velm::test::machine_state());
    EXPECT_EQ(second.module_model, "RXM-Z321/Z331/Z333");
    EXPECT_EQ(p.model, "RXM-Z321/Z331/Z333");
}

}  // namespace
