/*
 * Builds SMBIOS structure tables in memory, runs walk_structure_table over them and checks the
 * status, the printed text and the slot entries it records. The tables come from small structure
 * builders; many cases then cut, extend or patch the bytes so that the limit, a string number or a
 * length byte is wrong in one chosen way. A second suite checks how a record's location is judged
 * from its length, segment and address bytes. The single tests cover the debug trace, the raw copy
 * kept in each entry, large tables and repeated walks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/fake_smbios.h"
#include "harness/library_state.h"
#include "smbios/entry_point.h"
#include "smbios/slot_record.h"
#include "smbios/structure_walk.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;
using velm::test::end_of_table;
using velm::test::onboard_device;
using velm::test::other_structure;
using velm::test::smbios_table;
using velm::test::SmbiosStructure;
using velm::test::system_slot;
using velm::test::with_length;
using velm::test::with_segment;

// Adds the structure's length to the fields compared, so a case also shows how far the walk
// stepped for each record.
struct Slot {
    uint8_t type, bus, dev, fun;
    std::string name;
    // Only the low eight bits of the length fit here, so the expected value of a long structure
    // has to be reduced the same way.
    uint8_t raw_length;
    bool operator==(const Slot &) const = default;
};

// The int() casts keep the uint8_t fields from being printed as characters.
void PrintTo(const Slot &s, std::ostream *os) {
    *os << "{" << int(s.type) << " " << std::hex << int(s.bus) << ":" << int(s.dev) << "." << int(s.fun) << " '" << s.name
        << "' len " << int(s.raw_length) << "}";
}

// Leaves source_slot_name out; EveryWalkStartsTheTableAgain looks at that field by itself.
std::vector<Slot> slot_table() {
    std::vector<Slot> slots;
    for (uint32_t i = 0; i < velm::test::machine_state().slots.size(); ++i) {
        const smbios_slot_entry &e = velm::test::slot_at(i);
        slots.push_back({e.type, e.bus, e.dev, e.fun, e.slot_name, e.raw_length});
    }
    return slots;
}

// Goes with kSmbiosNotFound when the table ends inside a structure that cannot be completed. The
// structures recorded before it stay in the table.
const std::string kAbnormal = "SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n";

// Appends raw bytes to a finished table. It takes the left side by value, so the case's pieces are
// not changed. Argument-dependent lookup searches only std for these operands, so the operator is
// found just from inside this namespace.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte 4 of the formatted area holds the number of the designation string in both type 9 and type
// 41. Strings are counted from 1, and 0 means that there is none. The structure needs at least
// five formatted bytes.
SmbiosStructure with_string_number(SmbiosStructure s, uint8_t number) {
    s.formatted[4] = number;
    return s;
}

// One table and what a walk over all of it must give; a failing walk is still compared with the
// entries it recorded up to then.
struct WalkCase {
    const char *name;
    std::vector<uint8_t> table;  // walked with its own size as the limit
    velm_status result;
    std::string out;
    std::vector<Slot> slots;
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class StructureWalk : public velm::test::MachineTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(StructureWalk, RecordsSlotsAndOnboardDevices) {
    const WalkCase &c = GetParam();
    // Exactly the table's bytes on the heap: a read at or past the limit would be caught.
    std::vector<uint8_t> table = c.table;
    // The limit is a count of bytes. For the empty table it is 0 and data() may be null, so the
    // walk must not read even a first byte.
    std::string out = capture_stdout(
        [&] { EXPECT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), c.result); });
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(slot_table(), c.slots);
}

// Longer than the 255 characters a name keeps. The structure is then 0x11 + 301 + 1 = 319 bytes
// long, of which raw_length shows 319 - 256 = 63.
const std::string k300(300, 'd');

// The expected lengths are written as a sum: the formatted area, each string with its NUL, and the
// NUL that closes the set. "Slot 1" in a type 9 record gives 0x11 + 7 + 1 = 25. A string number
// without a string leaves the name empty but keeps the entry and its location. At the end of the
// table a spare zero byte does no harm, while a lone nonzero byte makes the walk fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureWalk,
    ::testing::Values(
        WalkCase{"both_types_at_their_own_offsets",
                 smbios_table({other_structure(0, {"Vendor", "1.0"}, 0x18), system_slot("Slot 1", 0x03, 0x00, 0),
                               other_structure(8, {"J1"}, 9), onboard_device("LAN1", 0x00, 0x19, 0),
                               system_slot("Slot 2", 0x5e, 0x1f, 7), end_of_table()}),
                 VELM_OK,
                 "",
                 {{9, 0x03, 0x00, 0, "Slot 1", 0x11 + 7 + 1},
                  {41, 0x00, 0x19, 0, "LAN1", 0x0B + 5 + 1},
                  {9, 0x5e, 0x1f, 7, "Slot 2", 0x11 + 7 + 1}}},
        // Tidying is the search's business, not the walk's.
        WalkCase{"designation_spaces_kept", smbios_table({system_slot(" \tSlot 1 \r\n", 1, 2, 3)}), VELM_OK, "",
                 {{9, 1, 2, 3, " \tSlot 1 \r\n", 0x11 + 12 + 1}}},
        WalkCase{"string_number_0", smbios_table({with_string_number(system_slot("Slot 1", 1, 0, 0), 0)}), VELM_OK, "",
                 {{9, 1, 0, 0, "", 0x11 + 7 + 1}}},
        WalkCase{"string_number_too_large", smbios_table({with_string_number(system_slot("Slot 1", 1, 0, 0), 2)}),
                 VELM_OK, "", {{9, 1, 0, 0, "", 0x11 + 7 + 1}}},
        WalkCase{"string_number_far_too_large",
                 smbios_table({with_string_number(system_slot("Slot 1", 1, 0, 0), 200), system_slot("Next", 2, 0, 0)}),
                 VELM_OK, "", {{9, 1, 0, 0, "", 0x11 + 7 + 1}, {9, 2, 0, 0, "Next", 0x11 + 5 + 1}}},
        WalkCase{"second_string",
                 [] {
                     SmbiosStructure s = with_string_number(system_slot("first", 1, 0, 0), 2);
                     // The name is taken from the second string, but the length counts both: 0x11
                     // + 6 + 7 + 1 = 31.
                     s.strings.push_back("second");
                     return smbios_table({s});
                 }(),
                 VELM_OK, "", {{9, 1, 0, 0, "second", 0x11 + 6 + 7 + 1}}},
        WalkCase{"designation_of_300_keeps_255", smbios_table({system_slot(k300, 1, 0, 0)}), VELM_OK, "",
                 {{9, 1, 0, 0, std::string(255, 'd'), static_cast<uint8_t>((0x11 + 301 + 1) & 0xFF)}}},
        WalkCase{"no_strings_is_two_bytes_longer",
                 [] {
                     SmbiosStructure s = system_slot("", 1, 0, 0);
                     // A structure without strings still ends in two NULs. The LAN1 record behind
                     // it is found only if the walk steps over both, which makes the length 0x11 +
                     // 2.
                     s.strings.clear();
                     return smbios_table({s, onboard_device("LAN1", 0, 0x1f, 6)});
                 }(),
                 VELM_OK, "", {{9, 1, 0, 0, "", 0x11 + 2}, {41, 0, 0x1f, 6, "LAN1", 0x0B + 5 + 1}}},
        // After the end-of-table structure the walk goes on to the limit:
        // zero runs are empty structures, real ones are still recorded.
        WalkCase{"walked_past_end_of_table",
                 smbios_table({end_of_table()}) + std::vector<uint8_t>(6, 0) +
                     smbios_table({onboard_device("After", 9, 1, 1)}),
                 VELM_OK, "", {{41, 9, 1, 1, "After", 0x0B + 6 + 1}}},
        // The last string set runs into the limit unterminated.
        WalkCase{"unterminated_last_string_set",
                 [] {
                     // The two structures take 25 and 17 bytes. Cutting the 42 bytes to 40 leaves
                     // the first one whole, so it is recorded before the walk fails on the second.
                     std::vector<uint8_t> b = smbios_table({system_slot("Slot 1", 1, 0, 0), onboard_device("LAN1", 0, 0x19, 0)});
                     b.resize(b.size() - 2);  // "LAN1" without its NUL and the set's closing NUL
                     return b;
                 }(),
                 kSmbiosNotFound, kAbnormal, {{9, 1, 0, 0, "Slot 1", 0x11 + 7 + 1}}},
        WalkCase{"string_set_ending_on_a_nonzero_byte_after_a_nul",
                 [] {
                     std::vector<uint8_t> b = smbios_table({system_slot("Slot 1", 1, 0, 0)});
                     // One NUL ends a string, not the set. With another byte in place of the
                     // second NUL the set has no end, and the structure is not recorded.
                     b.back() = 'x';  // "Slot 1\0x"
                     return b;
                 }(),
                 kSmbiosNotFound, kAbnormal, {}},
        // The closing NUL would be the first byte past the limit: it counts
        // as zero and the structure is kept.
        WalkCase{"closing_nul_beyond_the_limit",
                 [] {
                     std::vector<uint8_t> b = smbios_table({system_slot("Slot 1", 1, 0, 0)});
                     // The limit is now 24, yet the recorded length stays 25, because the closing
                     // NUL is counted although it lies beyond.
                     b.pop_back();
                     return b;
                 }(),
                 VELM_OK, "", {{9, 1, 0, 0, "Slot 1", 0x11 + 7 + 1}}},
        // A formatted area cut by the limit: only the bytes that exist are used.
        WalkCase{"formatted_area_cut_before_bus",
                 [] {
                     std::vector<uint8_t> b = smbios_table({system_slot("Slot 1", 0x33, 0x1f, 7)});
                     // The bus is at 0Fh, so the cut falls right before it. The length byte still
                     // says 0x11, and the recorded length follows that byte and not the 15 bytes
                     // present.
                     b.resize(0x0F);
                     return b;
                 }(),
                 VELM_OK, "", {{9, 0, 0, 0, "", 0x11 + 2}}},
        // A bus without its device/function byte is no location either.
        WalkCase{"formatted_area_cut_between_bus_and_devfn",
                 [] {
                     std::vector<uint8_t> b = smbios_table({onboard_device("LAN1", 0x33, 0x1f, 7)});
                     // In type 41 the bus is at 09h and the device/function byte at 0Ah. The bus
                     // value 0x33 is still there as the last byte, but must not be used alone.
                     b.resize(0x0A);
                     return b;
                 }(),
                 VELM_OK, "", {{41, 0, 0, 0, "", 0x0B + 2}}},
        // A short formatted area does not lend its neighbour's bytes.
        WalkCase{"short_structure_takes_its_own_bytes_only",
                 [] {
                     SmbiosStructure s = system_slot("S", 1, 0, 0);
                     s.formatted.resize(0x08);
                     // Byte 1 is the structure's own length and has to agree with the shortened
                     // area, or the walk would look for the strings in the wrong place.
                     s.formatted[1] = 0x08;
                     SmbiosStructure neighbour = other_structure(0xAA, {}, 0x10);
                     // Type and length at the front stay valid. The short record takes 8 + 3 = 11
                     // bytes, so its offset 0Fh would be the neighbour's byte 4: a walk that read
                     // there would report bus 77h.
                     std::fill(neighbour.formatted.begin() + 2, neighbour.formatted.end(), 0x77);
                     return smbios_table({s, neighbour});
                 }(),
                 VELM_OK, "", {{9, 0, 0, 0, "S", 0x08 + 2 + 1}}},
        WalkCase{"trailing_zero_byte", smbios_table({system_slot("Slot 1", 1, 0, 0)}) + std::vector<uint8_t>{0},
                 VELM_OK, "", {{9, 1, 0, 0, "Slot 1", 0x11 + 7 + 1}}},
        WalkCase{"trailing_lone_type_byte", smbios_table({system_slot("Slot 1", 1, 0, 0)}) + std::vector<uint8_t>{9},
                 kSmbiosNotFound, kAbnormal, {{9, 1, 0, 0, "Slot 1", 0x11 + 7 + 1}}},
        WalkCase{"empty_table", {}, VELM_OK, "", {}}));

// What each record says about its location, as the slot entry keeps it.
struct LocationCase {
    const char *name;
    SmbiosStructure record;
    // One of the SLOT_ADDRESS_ values. A record that is too short leaves segment, bus, device and
    // function at 0, while one marked not available keeps the values it carries.
    uint8_t address;
    uint16_t segment;
    uint8_t bus, dev, fun;
};

void PrintTo(const LocationCase &c, std::ostream *os) { *os << c.name; }

class RecordLocation : public velm::test::MachineTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(RecordLocation, IsTakenOnlyFromTheBytesThatHoldIt) {
    const LocationCase &c = GetParam();
    std::vector<uint8_t> table = smbios_table({c.record});
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    // The entry has to exist before its fields can say anything, and the table holds just this one
    // record.
    ASSERT_EQ(velm::test::machine_state().slots.size(), 1u);
    const smbios_slot_entry &e = velm::test::slot_at(0);
    EXPECT_EQ(e.address, c.address);
    EXPECT_EQ(e.segment, c.segment);
    // Widened to int so that a failure prints the three parts as numbers, and side by side.
    EXPECT_EQ((std::vector<int>{e.bus, e.dev, e.fun}), (std::vector<int>{c.bus, c.dev, c.fun}));
    // Holds for records without a usable location as well.
    EXPECT_EQ(e.from_smbios, 1);
}

// Type 9 needs 0x11 bytes and type 41 needs 0x0B, up to and including the device/function byte;
// one byte less is too short. A location counts as not available only when bus FFh, device 1Fh and
// function 7 come with segment FFFFh or 00FFh. Neither half is enough: the same address in segment
// 0 is known, and so is segment FFFFh with bus 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLocation,
    ::testing::Values(
        LocationCase{"type_9_of_2_6", with_segment(system_slot("S", 0x03, 0x1c, 4), 0), SLOT_ADDRESS_KNOWN, 0, 3, 0x1c, 4},
        // Before 2.6 the record ends at 0Dh: bytes 0Fh and 10h are "I " of
        // "PCI Slot 1", which would say 49:04.0.
        LocationCase{"type_9_before_2_6", with_length(system_slot("PCI Slot 1", 0, 0, 0), 0x0D), SLOT_ADDRESS_TOO_SHORT, 0,
                     0, 0, 0},
        // Segment but no bus and device/function bytes.
        LocationCase{"type_9_of_0Fh", with_length(with_segment(system_slot("S", 1, 0, 0), 0), 0x0F), SLOT_ADDRESS_TOO_SHORT,
                     0, 0, 0, 0},
        LocationCase{"type_9_without_its_device_function", with_length(system_slot("S", 1, 0, 0), 0x10),
                     SLOT_ADDRESS_TOO_SHORT, 0, 0, 0, 0},
        LocationCase{"type_41_short", with_length(onboard_device("LAN", 0, 0x19, 0), 0x0A), SLOT_ADDRESS_TOO_SHORT, 0, 0, 0,
                     0},
        LocationCase{"not_available_ffff", with_segment(system_slot("PCIE1", 0xFF, 0x1F, 7), 0xFFFF),
                     SLOT_ADDRESS_NOT_AVAILABLE, 0xFFFF, 0xFF, 0x1F, 7},
        LocationCase{"not_available_00ff", with_segment(onboard_device("Super I/O", 0xFF, 0x1F, 7), 0x00FF),
                     SLOT_ADDRESS_NOT_AVAILABLE, 0x00FF, 0xFF, 0x1F, 7},
        // In segment 0 bus FFh device 1Fh function 7 is a real location.
        LocationCase{"ff_1f_7_in_segment_0", system_slot("S", 0xFF, 0x1F, 7), SLOT_ADDRESS_KNOWN, 0, 0xFF, 0x1F, 7},
        LocationCase{"ffff_with_a_bus", with_segment(system_slot("S", 0x03, 0, 0), 0xFFFF), SLOT_ADDRESS_KNOWN, 0xFFFF, 3,
                     0, 0},
        LocationCase{"segment_0200", with_segment(system_slot("J98", 0, 1, 3), 0x0200), SLOT_ADDRESS_KNOWN, 0x0200, 0, 1,
                     3},
        LocationCase{"type_41_segment_0200", with_segment(onboard_device("LAN", 0, 1, 3), 0x0200), SLOT_ADDRESS_KNOWN,
                     0x0200, 0, 1, 3}),
    [](const ::testing::TestParamInfo<LocationCase> &p) { return std::string(p.param.name); });

TEST_F(StructureWalk, DebugTraceOfEachStructureAndTheLimit) {
    std::vector<uint8_t> table = smbios_table({system_slot("S1", 1, 2, 3), end_of_table()});
    table.pop_back();  // the end-of-table's second NUL lies past the limit
    g_debug_message_open = 1;
    std::string out = capture_stdout(
        [&] { EXPECT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK); });
    // For each structure, length is str_offset + j + 2: 0x11 + 2 + 2 = 0x15 for "S1" and 4 + 0 + 2
    // = 6 for the end of the table. The sum 21 + 6 = 27 is one more than the 26 bytes given, which
    // brings a warning but no error.
    EXPECT_EQ(out,
              "type 9\nstr_offset 0x11\nj 0x02\nlength 0x15\n"
              "type 127\nstr_offset 0x04\nj 0x00\nlength 0x06\n"
              "sum 27\nWARNING:sum 27 is bigger than table_len 26!\n");
}

TEST_F(StructureWalk, TheLimitEndsTheWalkInsideTheData) {
    std::vector<uint8_t> table = smbios_table({system_slot("S1", 1, 0, 0), system_slot("S2", 2, 0, 0)});
    // The limit 0x11 + 4 = 21 is exactly the end of the first structure. The second is in the
    // buffer but must not be recorded.
    ASSERT_EQ(walk_structure_table(table.data(), 0x11 + 4, velm::test::machine_state().slots), VELM_OK);
    EXPECT_EQ(slot_table(), (std::vector<Slot>{{9, 1, 0, 0, "S1", 0x11 + 4}}));
}

TEST_F(StructureWalk, RawHoldsTheStructureAndTheStringNumber) {
    SmbiosStructure s = system_slot("Slot 1", 1, 0, 0);
    std::vector<uint8_t> table = smbios_table({s, other_structure(0xAA, {"next"})});
    // A pattern that would show through if the walk wrote over the old entry without clearing it.
    velm::test::slot_at(0).raw.assign(kSlotRawSize, 0x55);  // left from before
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    const smbios_slot_entry &e = velm::test::slot_at(0);
    std::vector<uint8_t> bytes = s.bytes();
    // The copy ends with the structure's own closing NUL, so nothing of the following structure is
    // in it.
    EXPECT_EQ(e.raw, bytes);
    // Past the bytes held, raw_byte answers 0, so callers can look at offsets up to kSlotRawSize
    // whatever the size of raw.
    for (size_t at = bytes.size(); at < kSlotRawSize; ++at) ASSERT_EQ(velm::smbios::raw_byte(e, at), 0) << at;
    EXPECT_EQ(e.name_string_index, 1);
}

TEST_F(StructureWalk, RawKeepsTheFirst1024BytesOfALongStructure) {
    SmbiosStructure s = system_slot("Slot 1", 1, 0, 0);
    s.strings.push_back(std::string(2000, 'x'));
    std::vector<uint8_t> table = smbios_table({s});
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    const smbios_slot_entry &e = velm::test::slot_at(0);
    // The structure is the first in the table, so its copy must equal the table's first bytes.
    EXPECT_EQ(e.raw, std::vector<uint8_t>(table.begin(), table.begin() + kSlotRawSize));
    // The length is that of the whole structure, not of the copy: 2026 bytes, of which the low
    // eight bits are 234.
    EXPECT_EQ(e.raw_length, (0x11 + 7 + 2001 + 1) & 0xFF);
    EXPECT_EQ(e.slot_name, "Slot 1");
}

TEST_F(StructureWalk, ADesignationRunningPastTheCopyIsCutThere) {
    // String 2 starts inside the 1024 copied bytes and ends beyond them.
    SmbiosStructure s = with_string_number(system_slot(std::string(1000, 'a'), 1, 0, 0), 2);
    s.strings.push_back("bcdefghijklmnopqrstuvwxyz");
    std::vector<uint8_t> table = smbios_table({s});
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    EXPECT_EQ(velm::test::slot_at(0).slot_name, std::string("bcdefghijklmnopqrstuvwxyz").substr(0, 1024 - 0x11 - 1001).c_str());

    // String 3 would start beyond the copy: absent.
    s.formatted[4] = 3;
    s.strings.push_back("third");
    table = smbios_table({s});
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "");
}

// Every record is kept, each in its own entry, past 512 too.
TEST_F(StructureWalk, SixHundredSlotsAreAllKept) {
    std::vector<SmbiosStructure> structures;
    // append, not "S" + std::to_string(i): GCC 12 takes that for an
    // overlapping copy once inlined at -O2 (a false -Wrestrict).
    for (int i = 0; i < 600; ++i) {
        structures.push_back(system_slot(std::string("S").append(std::to_string(i)), 1, 0, 0));
    }
    std::vector<uint8_t> table = smbios_table(structures);
    ASSERT_EQ(walk_structure_table(table.data(), static_cast<uint32_t>(table.size()), velm::test::machine_state().slots), VELM_OK);
    // Stops the test here on a wrong count, before the loop looks at all 600 indices.
    ASSERT_EQ(velm::test::machine_state().slots.size(), 600u);
    for (size_t i = 0; i < 600; ++i) {
        ASSERT_EQ(velm::test::slot_at(i).slot_name, std::string("S").append(std::to_string(i))) << i;
    }
}

TEST_F(StructureWalk, EveryWalkStartsTheTableAgain) {
    // The second table is shorter on purpose: an entry left over from the first walk would show up
    // as "B".
    std::vector<uint8_t> first = smbios_table({system_slot("A", 1, 0, 0), system_slot("B", 2, 0, 0)});
    std::vector<uint8_t> second = smbios_table({onboard_device("C", 3, 0, 0)});
    ASSERT_EQ(walk_structure_table(first.data(), static_cast<uint32_t>(first.size()), velm::test::machine_state().slots), VELM_OK);
    // Set by hand between the walks. The second walk must empty it, so it has to reset the whole
    // entry and not only the fields it fills from the table.
    velm::text::copy_text(velm::test::slot_at(0).source_slot_name, "A");
    ASSERT_EQ(walk_structure_table(second.data(), static_cast<uint32_t>(second.size()), velm::test::machine_state().slots), VELM_OK);
    EXPECT_EQ(slot_table(), (std::vector<Slot>{{41, 3, 0, 0, "C", 0x0B + 2 + 1}}));
    EXPECT_EQ(velm::test::slot_at(0).source_slot_name, "");
}

}  // namespace
