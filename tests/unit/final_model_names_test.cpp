/*
 * Checks three passes over the slot and port tables: joining slot records that share a
 * designation, settling each port's model text, and adjusting the feature of hybrid modules. A
 * test fills the tables in the shared machine state through the fixture's helpers, runs one pass
 * on them and reads the entries back. The join is also run on random tables and compared with a
 * plain nested-loop version kept here. Table order matters throughout, since both the join and the
 * choice of a slot's model favour the earlier entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/library_state.h"
#include "modules/final_model_names.h"
#include "modules/hybrid_modules.h"
#include "modules/multi_root.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

// The helpers append to the tables that the tested functions take, so the order of calls in a test
// is the table order.
class ModuleNames : public velm::test::MachineTest {
protected:
    smbios_slot_entry &slot(const char *name, uint8_t type) {
        smbios_slot_entry &s = velm::test::machine_state().slots.emplace_back();
        velm::text::copy_text(s.slot_name, name);
        s.type = type;
        return s;
    }
    // Ids go after those the entry already has, without a search for duplicates, and match_count
    // grows by each count. For example, {0x1522, 2} and {0x1521, 1} on a new entry give two ids
    // and a match_count of 3. All calls for one entry together must stay within kMaxSlotDeviceIds
    // ids.
    static void stats(smbios_slot_entry &s, uint32_t vendor, std::initializer_list<std::pair<uint32_t, uint8_t>> ids) {
        s.vendor_id = vendor;
        for (auto [id, count] : ids) {
            s.device_ids[s.device_id_number] = id;
            s.device_id_counts[s.device_id_number] = count;
            ++s.device_id_number;
            s.match_count = static_cast<uint8_t>(s.match_count + count);
        }
    }
    eth_device_entry &port(const char *slot_name, uint8_t type, const char *model) {
        eth_device_entry &p = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(p.slot_name, slot_name);
        p.smbios_type = type;
        velm::text::copy_text(p.model, model);
        return p;
    }
    // Names are added behind those already listed; their order is the order in which the final
    // name joins them.
    static void listed(eth_device_entry &p, std::initializer_list<std::string> names) {
        for (const std::string &n : names) velm::text::copy_text(p.listed_models[p.listed_model_number++], n);
    }
};

TEST_F(ModuleNames, MultiRootJoinsRecordsOfOneDesignation) {
    smbios_slot_entry &first = slot("Slot 1", 9);
    stats(first, 0x8086, {{0x1521, 2}});
    smbios_slot_entry &other = slot("Slot 2", 9);
    smbios_slot_entry &second = slot("Slot 1", 9);
    // 0x1521 is known to the first record, so its count becomes 2 + 1 = 3, while 0x1522 takes the
    // next free place. The total is 2 + 3 = 5.
    stats(second, 0x8086, {{0x1522, 2}, {0x1521, 1}});
    ASSERT_EQ(velm_handle_multi_root(velm::test::machine_state().slots), 0);
    EXPECT_EQ(first.match_count, 5);
    EXPECT_EQ(first.device_id_number, 2);
    EXPECT_EQ(first.device_ids[0], 0x1521u);
    EXPECT_EQ(first.device_id_counts[0], 3);
    EXPECT_EQ(first.device_ids[1], 0x1522u);
    EXPECT_EQ(first.device_id_counts[1], 2);
    // A joined record stays in the table and only loses its name, so the indexes of the other
    // entries do not shift.
    EXPECT_EQ(second.slot_name, "");
    EXPECT_EQ(other.slot_name, "Slot 2");
}

TEST_F(ModuleNames, MultiRootTakesTheVendorWhenTheFirstHasNone) {
    smbios_slot_entry &first = slot("Slot 1", 9);
    smbios_slot_entry &second = slot("Slot 1", 9);
    stats(second, 0x8086, {{0x1572, 4}});
    velm_handle_multi_root(velm::test::machine_state().slots);
    EXPECT_EQ(first.vendor_id, 0x8086u);
    EXPECT_EQ(first.match_count, 4);
}

TEST_F(ModuleNames, MultiRootStartsOnlyFromSystemSlots) {
    smbios_slot_entry &onboard = slot("Slot 1", 41);
    stats(onboard, 0x8086, {{0x1533, 1}});
    // The join looks only forward from a system slot: the onboard record before this one keeps its
    // name and count, and the one after it is taken in.
    smbios_slot_entry &s = slot("Slot 1", 9);
    smbios_slot_entry &t = slot("Slot 1", 41);
    stats(t, 0x8086, {{0x1533, 1}});
    velm_handle_multi_root(velm::test::machine_state().slots);
    EXPECT_EQ(onboard.slot_name, "Slot 1");
    EXPECT_EQ(onboard.match_count, 1);
    EXPECT_EQ(t.slot_name, "");  // a later record of any type joins the system slot
    EXPECT_EQ(s.match_count, 1);
}

TEST_F(ModuleNames, MultiRootRecordsNoMoreThanFourDeviceIds) {
    smbios_slot_entry &first = slot("Slot 1", 9);
    stats(first, 0x8086, {{1, 1}, {2, 1}, {3, 1}});
    smbios_slot_entry &second = slot("Slot 1", 9);
    // Id 4 takes the last free place, 5 finds none and is dropped, and 1 is found again and counts
    // 1 + 2 = 3. The total still takes in the dropped port: 3 + 4 = 7.
    stats(second, 0x8086, {{4, 1}, {5, 1}, {1, 2}});
    velm_handle_multi_root(velm::test::machine_state().slots);
    EXPECT_EQ(first.device_id_number, 4);
    EXPECT_EQ(first.device_ids[3], 4u);
    EXPECT_EQ(first.device_id_counts[0], 3);
    EXPECT_EQ(first.match_count, 7);  // every matched port still counts
}

// The join as a walk over the table: each system slot with a name, in
// table order, takes in every later entry of its name.
void plain_multi_root(std::vector<smbios_slot_entry> &table) {
    for (size_t i = 0; i < table.size(); ++i) {
        smbios_slot_entry &s = table[i];
        // Skipping empty names also passes over records that an earlier slot has taken in, so
        // their counts are not added twice.
        if (s.type != kSmbiosSystemSlot || s.slot_name[0] == '\0') continue;
        for (size_t j = i + 1; j < table.size(); ++j) {
            smbios_slot_entry &t = table[j];
            if (t.slot_name != s.slot_name) continue;
            t.slot_name.clear();
            s.match_count = static_cast<uint8_t>(s.match_count + t.match_count);
            // Only a zero vendor is filled in, so the first nonzero one in table order stays even
            // if a later record has another.
            if (s.vendor_id == 0) s.vendor_id = t.vendor_id;
            for (int k = 0; k < t.device_id_number; ++k) {
                int at = 0;
                while (at < s.device_id_number && s.device_ids[at] != t.device_ids[k]) ++at;
                // The search stops at device_id_number when the id is new; it is then added while
                // there is room, and otherwise dropped with its own count.
                if (at < s.device_id_number) {
                    s.device_id_counts[at] += t.device_id_counts[k];
                } else if (s.device_id_number < kMaxSlotDeviceIds) {
                    s.device_ids[at] = t.device_ids[k];
                    s.device_id_counts[at] = t.device_id_counts[k];
                    ++s.device_id_number;
                }
            }
        }
    }
}

TEST_F(ModuleNames, MultiRootJoinsAsAWalkOverTheTableDoes) {
    // The fixed seed repeats the same tables on each run, so a failing round can be reproduced.
    std::mt19937 random(99);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // An empty name, two that differ only in case and one that begins with another show a join
    // that matches names differently from the plain walk.
    const char *names[] = {"", "Slot 1", "Slot 2", "Slot 10", "LAN1", "slot 1"};
    for (int round = 0; round < 300; ++round) {
        velm::test::reset_library_state();
        std::vector<smbios_slot_entry> table(static_cast<size_t>(pick(0, 30)));
        for (smbios_slot_entry &entry : table) {
            entry = {};
            velm::text::copy_text(entry.slot_name, names[pick(0, 5)]);
            entry.type = pick(0, 2) == 0 ? kSmbiosOnboardDevice : kSmbiosSystemSlot;
            entry.vendor_id = pick(0, 1) == 0 ? 0 : 0x8086;
            // Each call adds one id out of six, so a record may hold the same id twice; a record
            // with vendor 0 may have ids too.
            for (int k = pick(0, kMaxSlotDeviceIds); k > 0; --k) stats(entry, entry.vendor_id, {{0x1520u + pick(0, 5), 1}});
        }
        // The library gets its copy before the plain walk changes the table, so both start from
        // the same input.
        velm::test::machine_state().slots = table;
        plain_multi_root(table);
        velm_handle_multi_root(velm::test::machine_state().slots);
        for (size_t i = 0; i < table.size(); ++i) {
            const smbios_slot_entry &want = table[i];
            const smbios_slot_entry &got = velm::test::slot_at(i);
            SCOPED_TRACE("round " + std::to_string(round) + " entry " + std::to_string(i));
            EXPECT_EQ(got.slot_name, want.slot_name);
            EXPECT_EQ(got.match_count, want.match_count);
            EXPECT_EQ(got.vendor_id, want.vendor_id);
            // The loop below reads as many ids from both entries, so a differing number ends the
            // test here.
            ASSERT_EQ(got.device_id_number, want.device_id_number);
            for (int k = 0; k < want.device_id_number; ++k) {
                EXPECT_EQ(got.device_ids[k], want.device_ids[k]);
                EXPECT_EQ(got.device_id_counts[k], want.device_id_counts[k]);
            }
        }
    }
}

// Names in a row with the same part before the dash are expected to give it once; a new prefix is
// written in full, as in QTEX-Z353/RXM-Z322/Z323. A single listed name replaces a shared one, and
// a port with no list keeps its model.
TEST_F(ModuleNames, FinalNamesJoinListedModels) {
    eth_device_entry &same = port("Slot 1", 9, "RXM-Z313/Z316/Z317");
    listed(same, {"RXM-Z313", "RXM-Z316", "RXM-Z317"});
    eth_device_entry &mixed = port("Slot 2", 9, "QTEX-Z353/RXM-Z322/Z323");
    listed(mixed, {"QTEX-Z353", "RXM-Z322", "RXM-Z323"});
    eth_device_entry &single = port("Slot 3", 9, "RXM-Z313/Z316/Z317");
    listed(single, {"RXM-Z316"});
    eth_device_entry &unlisted = port("Slot 4", 9, "RXM-Z324/Z325");
    velm_assign_final_model_name(velm::test::machine_state());
    EXPECT_EQ(same.model, "RXM-Z313/Z316/Z317");
    EXPECT_EQ(mixed.model, "QTEX-Z353/RXM-Z322/Z323");
    EXPECT_EQ(single.model, "RXM-Z316");
    EXPECT_EQ(unlisted.model, "RXM-Z324/Z325");
}

TEST_F(ModuleNames, AJoinTooLongForTheFieldIsCut) {
    eth_device_entry &p = port("Slot 1", 9, "x");
    listed(p, {std::string(200, 'a'), std::string(200, 'b'), std::string(200, 'c')});
    velm_assign_final_model_name(velm::test::machine_state());
    // 200 + 1 + 54 makes 255 characters, so the cut falls inside the second name and the third is
    // not reached.
    EXPECT_EQ(std::string(p.model), std::string(200, 'a') + "/" + std::string(54, 'b'));
}

// Type 41 gives "Onboard" and the other types here "ID not found". A USB port without a model also
// has its slot and panel names replaced by "N/A", while one with a model keeps its slot.
TEST_F(ModuleNames, PortsWithoutANameGetAFixedText) {
    eth_device_entry &onboard = port("LAN1", 41, "");
    eth_device_entry &in_slot = port("Slot 1", 9, "");
    eth_device_entry &nowhere = port("", 0, "");
    eth_device_entry &usb = port("Slot 1", 9, "");
    velm::text::copy_text(usb.panel_name, "x");
    usb.is_usb = true;
    eth_device_entry &usb_named = port("Slot 5", 9, "RXM-Z338");
    usb_named.is_usb = true;
    velm_assign_final_model_name(velm::test::machine_state());
    EXPECT_EQ(onboard.model, "Onboard");
    EXPECT_EQ(in_slot.model, "ID not found");
    EXPECT_EQ(nowhere.model, "ID not found");
    EXPECT_EQ(usb.model, "ID not found");
    EXPECT_EQ(usb.slot_name, "N/A");
    EXPECT_EQ(usb.panel_name, "N/A");
    EXPECT_EQ(usb_named.model, "RXM-Z338");
    EXPECT_EQ(usb_named.slot_name, "Slot 5");
}

TEST_F(ModuleNames, EachNamedSlotRecordsItsFirstPortsModel) {
    smbios_slot_entry &s1 = slot("Slot 1", 9);
    smbios_slot_entry &empty = slot("Slot 2", 9);
    velm::text::copy_text(empty.module_model, "legacy name");
    smbios_slot_entry &joined = slot("", 9);
    port("Slot 1", 9, "RXM-Z302");
    // A second port in the same slot must not replace the model taken from the first.
    port("Slot 1", 9, "RXM-Z999");
    velm_assign_final_model_name(velm::test::machine_state());
    EXPECT_EQ(s1.module_model, "RXM-Z302");
    EXPECT_EQ(empty.module_model, "legacy name");  // no port: kept
    EXPECT_EQ(joined.module_model, "");
}

// The feature becomes 8 only when both the device id and the whole model text match: RXM-Z305 with
// 0x1521 keeps 4, and the joined name RXM-Z315/Z318 keeps 2 although it contains Z318.
TEST_F(ModuleNames, HybridModulesLoseTheBypassOnTheirSecondController) {
    struct {
        const char *model;
        uint32_t device;
        uint8_t before, after;
    } cases[] = {{"RXM-Z305", 0x1522, 4, 8}, {"RXM-Z305", 0x1521, 4, 4}, {"RXM-Z318", 0x1522, 2, 8},
                 {"RXM-Z315/Z318", 0x1522, 2, 2}, {"RXM-Z302", 0x1522, 2, 2}};
    for (auto &c : cases) {
        eth_device_entry &p = port("Slot 1", 9, c.model);
        p.device_id = c.device;
        p.feature = c.before;
    }
    velm_handle_hybrid_RXM(velm::test::machine_state().ports);
    // The ports were appended in the order of the cases, so one index serves both.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(velm::test::port_at(i).feature, cases[i].after) << cases[i].model << " " << cases[i].device;
    }
}

}  // namespace
