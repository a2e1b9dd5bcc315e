/*
 * Checks the two in-place sorts of the port table, one by bus, device and function and one by slot
 * name, along with the comparisons behind them. The first tests use small tables whose order can
 * be worked out by hand. The later ones fill tables with random, heavily tied keys and compare the
 * sorts with a plain selection sort, position by position. Each entry's vendor_id serves as a tag
 * recording where it started, which is how entries with equal keys are told apart after sorting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "discovery/port_order.h"
#include "text/bounded_copy.h"

namespace {

// Only the sort keys of an entry, in the order the tests list them: interface name, PCI location,
// slot name.
struct PortSpec {
    const char *name;
    uint8_t bus, dev, fun;
    const char *slot;
};

// Builds the table in the given order and tags entry i with 0x1000 + i.
std::vector<eth_device_entry> make_table(const std::vector<PortSpec> &specs) {
    std::vector<eth_device_entry> table(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        velm::text::copy_text(table[i].eth_name, specs[i].name);
        velm::text::copy_text(table[i].slot_name, specs[i].slot);
        table[i].bus = specs[i].bus;
        table[i].dev = specs[i].dev;
        table[i].fun = specs[i].fun;
        table[i].vendor_id = 0x1000 + static_cast<uint32_t>(i);  // travels with its entry
    }
    return table;
}

std::vector<std::string> names(const std::vector<eth_device_entry> &table) {
    std::vector<std::string> out;
    for (const eth_device_entry &port : table) out.emplace_back(port.eth_name);
    return out;
}

TEST(PortOrder, ByPciLocation) {
    auto table = make_table({{"eth0", 3, 0, 1, ""}, {"eth1", 3, 0, 0, ""}, {"eth2", 2, 0, 0, ""}});
    sort_result_by_bus_dev_function(table.data(), 3);
    EXPECT_EQ(names(table), (std::vector<std::string>{"eth2", "eth1", "eth0"}));
    // Whole entries move: the other fields came along.
    EXPECT_EQ(table[0].vendor_id, 0x1002u);
    // eth0 was listed first, so its tag is 0x1000, and it must still carry that tag after moving
    // to the last place.
    EXPECT_EQ(table[2].vendor_id, 0x1000u);
}

TEST(PortOrder, BusOutranksDeviceAndFunction) {
    // Bus 1 has a high device and function while bus 2 has zeros, so "b" comes last only if the
    // bus is compared first. "c" precedes "a" on function alone, 6 before 7.
    auto table = make_table({{"a", 1, 0x1f, 7, ""}, {"b", 2, 0, 0, ""}, {"c", 1, 0x1f, 6, ""}, {"d", 0, 0x1f, 0, ""}});
    sort_result_by_bus_dev_function(table.data(), 4);
    EXPECT_EQ(names(table), (std::vector<std::string>{"d", "c", "a", "b"}));
}

TEST(PortOrder, SameLocationByInterfaceNameInByteOrder) {
    // With equal locations the name decides, character by character: 'E' sorts before 'e', and
    // "eth10" before "eth2" because '1' is less than '2'. Digits are not read as numbers.
    auto table = make_table({{"eth2", 255, 255, 255, ""}, {"eth10", 255, 255, 255, ""}, {"Eth9", 255, 255, 255, ""}});
    sort_result_by_bus_dev_function(table.data(), 3);
    EXPECT_EQ(names(table), (std::vector<std::string>{"Eth9", "eth10", "eth2"}));
}

TEST(PortOrder, BySlotNameThenPciLocation) {
    auto table = make_table({{"p0", 1, 0, 0, "Slot 2"},
                             {"p1", 5, 0, 1, "Slot 10"},
                             {"p2", 5, 0, 0, "Slot 10"},
                             {"p3", 9, 0, 0, ""},
                             {"p4", 0, 0, 0, "slot 1"},
                             {"p5", 2, 0, 0, "Slot 2"}});
    sort_result_by_bus_dev_function(table.data(), 6);
    // Entries with the same slot name stay ordered by location: p2 (function 0) before p1
    // (function 1), and p0 (bus 1) before p5 (bus 2).
    sort_result_by_slot_name(table.data(), 6);
    // Empty first, "Slot 10" before "Slot 2", upper case before lower case.
    EXPECT_EQ(names(table), (std::vector<std::string>{"p3", "p2", "p1", "p0", "p5", "p4"}));
}

TEST(PortOrder, ResultDoesNotDependOnTheOrderFound) {
    std::vector<PortSpec> specs = {{"e0", 4, 0, 0, "S1"}, {"e1", 4, 0, 1, "S1"}, {"e2", 0, 0x19, 0, "LAN"},
                                   {"e3", 6, 0, 0, ""},   {"e4", 4, 0, 0, "S0"}};
    auto forward = make_table(specs);
    std::vector<PortSpec> reversed(specs.rbegin(), specs.rend());
    auto backward = make_table(reversed);
    // No location sort runs first. In the reversed table e1 stands before e0, yet e0 must come out
    // first, so the slot-name comparison itself falls back to the location. Only distinct keys
    // make this independence hold; exact ties depend on the starting order.
    sort_result_by_slot_name(forward.data(), 5);
    sort_result_by_slot_name(backward.data(), 5);
    EXPECT_EQ(names(forward), names(backward));
    EXPECT_EQ(names(forward), (std::vector<std::string>{"e3", "e2", "e4", "e0", "e1"}));
}

// With a count of 0 or 1 there is nothing to exchange, and the entry must survive both calls.
TEST(PortOrder, EmptyAndSingleTablesAreLeftAlone) {
    auto table = make_table({{"only", 9, 9, 9, "x"}});
    sort_result_by_bus_dev_function(table.data(), 0);
    sort_result_by_slot_name(table.data(), 1);
    EXPECT_EQ(names(table), (std::vector<std::string>{"only"}));
}

TEST(PortOrder, CompareSaysWhetherAComesAfterB) {
    auto table = make_table({{"eth0", 3, 0, 0, "B"}, {"eth1", 2, 0, 0, "A"}});
    EXPECT_EQ(comes_after(table.data(), 0, 1), 1);
    EXPECT_EQ(comes_after(table.data(), 1, 0), 0);
    // An entry does not come after itself. The selection sort relies on this strictness to keep
    // the first of several equal entries as its candidate.
    EXPECT_EQ(comes_after(table.data(), 0, 0), 0);
    EXPECT_EQ(comes_after_by_name(table.data(), 0, 1), 1);
    EXPECT_EQ(comes_after_by_name(table.data(), 1, 0), 0);
}

// The sort as it was first written: a selection sort that exchanges whole
// entries, each comparison through comes_after or comes_after_by_name. The table's order
// must stay exactly this one, equal entries included.
void reference_sort(eth_device_entry *table, int32_t count, int (*after)(const eth_device_entry *, int32_t, int32_t)) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < count; ++j) {
            // Only a strictly smaller entry replaces the candidate, so among equals the earliest
            // one is chosen.
            if (after(table, m, j) == 1) m = j;
        }
        // The exchange can carry an entry past its equals, so this is not a stable sort. With keys
        // 2a, 2b, 1 the first step swaps 2a with 1 and gives 1, 2b, 2a. A sort that keeps equal
        // entries in their original order would give 1, 2a, 2b and fail the comparison below.
        if (m != i) swap_ports(table, i, m);
    }
}

// Tables full of equal keys: locations, interface names and slot names from
// a handful of values each, so most entries tie with several others. Each
// entry carries its first position in vendor_id, which tells equal entries
// apart afterwards.
std::vector<eth_device_entry> random_table(std::mt19937 &random, int32_t count) {
    static const char *const kNames[] = {"", "eth0", "eth1", "eth10"};
    static const char *const kSlots[] = {"", "Slot 1", "Slot 10", "Slot 2"};
    // Taking the remainder of raw mt19937 output gives the same tables on every platform for a
    // given seed, which the standard distributions do not promise.
    auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::vector<eth_device_entry> table(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        eth_device_entry &port = table[static_cast<size_t>(i)];
        velm::text::copy_text(port.eth_name, kNames[pick(4)]);
        velm::text::copy_text(port.slot_name, kSlots[pick(4)]);
        // Bus has three possible values (0, 1 and 255), device two and function three, which
        // leaves at most 18 locations and makes ties frequent.
        port.bus = static_cast<uint8_t>(pick(3) == 0 ? 255 : pick(2));
        port.dev = static_cast<uint8_t>(pick(2));
        port.fun = static_cast<uint8_t>(pick(2) == 0 ? 255 : pick(2));
        port.vendor_id = static_cast<uint32_t>(i);
    }
    return table;
}

// Reduces a table to its tags. Two tables with equal lists have the same permutation, ties
// included.
std::vector<uint32_t> first_positions(const std::vector<eth_device_entry> &table) {
    std::vector<uint32_t> out;
    for (const eth_device_entry &port : table) out.push_back(port.vendor_id);
    return out;
}

TEST(PortOrder, IsTheSelectionSortsOrderTiesIncluded) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Rounds 99, 199 and so on use 512 entries; the others use 0 to 39, so empty tables are
        // covered too.
        int32_t count = round % 100 == 99 ? 512 : static_cast<int32_t>(random() % 40);
        std::vector<eth_device_entry> ours = random_table(random, count);
        // Copied before either sort runs, so both start from the same arrangement. Without that, a
        // difference in ties would prove nothing.
        std::vector<eth_device_entry> reference = ours;

        sort_result_by_bus_dev_function(ours.data(), count);
        reference_sort(reference.data(), count, comes_after);
        ASSERT_EQ(first_positions(ours), first_positions(reference)) << "by location, round " << round;

        // As the scan does with -sort_slotname: the second sort starts from the first's order.
        sort_result_by_slot_name(ours.data(), count);
        reference_sort(reference.data(), count, comes_after_by_name);
        ASSERT_EQ(first_positions(ours), first_positions(reference)) << "by slot name, round " << round;
        // Whole entries moved, nothing else changed.
        for (int32_t i = 0; i < count; ++i) {
            // The tags alone would not reveal a field that was altered or left behind during a
            // move, so the entries are compared in full.
            ASSERT_TRUE(ours[static_cast<size_t>(i)] == reference[static_cast<size_t>(i)]) << i;
        }
    }
}

// Here the slot-name sort starts from an unsorted table, so its ties are not already arranged by
// an earlier location sort. Counts run from 0 to 63, and for an empty vector data() may be null,
// so the sorts must not touch the table when the count is 0.
TEST(PortOrder, ByNameAloneFromAnyOrderIsTheSelectionSortsOrder) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        int32_t count = static_cast<int32_t>(random() % 64);
        std::vector<eth_device_entry> ours = random_table(random, count);
        std::vector<eth_device_entry> reference = ours;
        sort_result_by_slot_name(ours.data(), count);
        reference_sort(reference.data(), count, comes_after_by_name);
        ASSERT_EQ(first_positions(ours), first_positions(reference)) << "round " << round;
    }
}

}  // namespace
