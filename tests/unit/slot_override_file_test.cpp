/*
 * Writes small slot override files to disk, has read_slot_override_file read them, and checks
 * three results together: the status, the exact text printed and the slot table left behind. The
 * first suite passes no findings collector, so a fault makes the call fail; the second reads under
 * an audit, which collects the faults and still returns VELM_OK. Both compare a snapshot of the
 * table with the expected entries and share the same sample records. The single tests at the end
 * cover a large file, a path that cannot be opened, a null path and the debug trace.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/input_faults.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "smbios/slot_override_file.h"
#include "tables/tables.h"

namespace {

// Holds just what a record in the file sets. The defaulted operator== lets a whole table be
// compared in one EXPECT_EQ.
struct Slot {
    uint8_t type, bus, dev, fun;
    std::string name;
    bool operator==(const Slot &) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Slot. The
// int() casts are needed because a uint8_t would be streamed as a character.
void PrintTo(const Slot &s, std::ostream *os) {
    *os << "{" << int(s.type) << " " << std::hex << int(s.bus) << ":" << int(s.dev) << "." << int(s.fun) << " '" << s.name
        << "'}";
}

// Copies the library's table into comparable values, in table order, so a wrong order fails a test
// just as a wrong field does.
std::vector<Slot> slot_table() {
    std::vector<Slot> slots;
    for (uint32_t i = 0; i < velm::test::machine_state().slots.size(); ++i) {
        const smbios_slot_entry &e = velm::test::slot_at(i);
        // A record gives the entry one name, which must stand in both name fields. This is EXPECT
        // and not ASSERT because gtest's ASSERT macros return without a value and so need a void
        // function.
        EXPECT_EQ(e.source_slot_name, e.slot_name);
        slots.push_back({e.type, e.bus, e.dev, e.fun, e.slot_name});
    }
    return slots;
}

// One file and all that reading it must give. The slots are expected after a failure too, since
// records read before the fault stay in the table.
struct OverrideCase {
    const char *name;
    std::string content;
    velm_status result;
    std::string messages;  // with the file's path written as FILE
    std::vector<Slot> slots;
};

// The suite below is instantiated without a name generator, so gtest numbers its tests; this puts
// the case's name into the listing and the failure messages.
void PrintTo(const OverrideCase &c, std::ostream *os) { *os << c.name; }

// The TEST_F tests further down use this fixture as well. They have no parameter, so they must not
// call GetParam().
class SlotOverrideFile : public velm::test::MachineTest, public ::testing::WithParamInterface<OverrideCase> {};

std::string with_path(std::string text, const std::string &path) {
    // The search goes on behind the inserted path, not at its start. A path that itself contained
    // FILE would otherwise be expanded again and again without end.
    for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size())) {
        text.replace(at, 4, path);
    }
    return text;
}

TEST_P(SlotOverrideFile, FillsTheSlotTable) {
    const OverrideCase &c = GetParam();
    machine.write_file("smbios.cfg", c.content);
    std::string path = machine.path("smbios.cfg");
    // The null third argument means that no audit is collecting: faults are printed to stdout,
    // where the capture picks them up, and the status tells of the failure.
    std::string out = velm::test::capture_stdout([&] { EXPECT_EQ(read_slot_override_file(path.c_str(), velm::test::machine_state().slots, nullptr), c.result); });
    EXPECT_EQ(out, with_path(c.messages, path));
    EXPECT_EQ(slot_table(), c.slots);
}

const std::string kSlot1 = "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n";
const Slot kSlot1Entry{9, 0x00, 0x1c, 0, "Slot 1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotOverrideFile,
    ::testing::Values(
        OverrideCase{"one_record", kSlot1, VELM_OK, "", {kSlot1Entry}},
        OverrideCase{"crlf_comments_blanks_indent",
                     "# slots\r\n\r\n  TYPE=\"9\"  \r\n# between\r\n\t\r\n\tNAME=\"Slot 1\"\r\n \tBUS:DEV.FUN=\"00:1c.0\"\t\r\n",
                     VELM_OK,
                     "",
                     {kSlot1Entry}},
        // The last line counts even without its line feed.
        OverrideCase{"no_final_line_feed", kSlot1.substr(0, kSlot1.size() - 1), VELM_OK, "", {kSlot1Entry}},
        OverrideCase{"two_records_of_both_types",
                     kSlot1 + "TYPE=\"41\"\nNAME=\"LAN1 (H.0.255.255.1)\"\nBUS:DEV.FUN=\"03:00.1\"\n",
                     VELM_OK,
                     "",
                     {kSlot1Entry, {41, 3, 0, 1, "LAN1 (H.0.255.255.1)"}}},
        OverrideCase{"name_spaces_kept", "TYPE=\"9\"\nNAME=\" Slot 1 \"\nBUS:DEV.FUN=\"00:1c.0\"\n", VELM_OK, "",
                     {{9, 0, 0x1c, 0, " Slot 1 "}}},
        OverrideCase{"separators_any_order", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"00.1c:0\"\n", VELM_OK, "",
                     {{9, 0, 0x1c, 0, "A"}}},
        OverrideCase{"extra_parts_ignored", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"00:1c.0.7\"\n", VELM_OK, "",
                     {{9, 0, 0x1c, 0, "A"}}},
        OverrideCase{"low_eight_bits", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"1ff:0x1F..7\"\n", VELM_OK, "",
                     {{9, 0xff, 0x1f, 7, "A"}}},
        OverrideCase{"empty_file", "", VELM_ERR_CONF_FILE_FORMAT, "Can't find TYPE! FILE line: 1\n", {}},
        OverrideCase{"comments_only", "# a\n\n# b\n", VELM_ERR_CONF_FILE_FORMAT, "Can't find TYPE! FILE line: 4\n", {}},
        OverrideCase{"name_before_type", "# x\nNAME=\"Slot 1\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Can't find TYPE! FILE line: 2\n", {}},
        OverrideCase{"type_09", "TYPE=\"09\"\nNAME=\"A\"\n\nBUS:DEV.FUN=\"00:1c.0\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Wrong TYPE number 09! FILE line: 4\n", {}},
        OverrideCase{"type_key_alone", "TYPE=\"\nNAME=\"A\"\nBUS:DEV.FUN=\"00:1c.0\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Wrong TYPE number ! FILE line: 3\n", {}},
        OverrideCase{"empty_name", "TYPE=\"9\"\nNAME=\"\"\nBUS:DEV.FUN=\"00:1c.0\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Empty NAME! FILE line: 3\n", {}},
        OverrideCase{"name_key_alone", "TYPE=\"9\"\nNAME=\"\nBUS:DEV.FUN=\"00:1c.0\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Empty NAME! FILE line: 3\n", {}},
        OverrideCase{"two_part_location", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"00:1c\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Wrong BUS:DEV.FUN! FILE line: 3\n", {}},
        OverrideCase{"location_key_alone", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Wrong BUS:DEV.FUN! FILE line: 3\n", {}},
        OverrideCase{"lower_case_key", "type=\"9\"\n", VELM_ERR_CONF_FILE_FORMAT, "Can't find TYPE! FILE line: 1\n", {}},
        OverrideCase{"space_before_equals", "TYPE=\"9\"\nNAME =\"A\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Can't find NAME! FILE line: 2\n", {}},
        OverrideCase{"missing_closing_quote", "TYPE=\"9\"\nNAME=\"A\"\nBUS:DEV.FUN=\"00:1c.0\n",
                     VELM_ERR_CONF_FILE_FORMAT, "Can't find BUS:DEV.FUN! FILE line: 3\n", {}},
        // Entries before an error stay in the table.
        OverrideCase{"error_after_a_record", kSlot1 + "NAME=\"B\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Can't find TYPE! FILE line: 4\n", {kSlot1Entry}},
        OverrideCase{"record_without_location", kSlot1 + "TYPE=\"41\"\nNAME=\"B\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Can't find BUS:DEV.FUN! FILE line: 6\n", {kSlot1Entry}},
        OverrideCase{"record_without_name", kSlot1 + "TYPE=\"41\"\n", VELM_ERR_CONF_FILE_FORMAT,
                     "Can't find NAME! FILE line: 5\n", {kSlot1Entry}},
        OverrideCase{"name_of_255_fits", "TYPE=\"9\"\nNAME=\"" + std::string(255, 'n') + "\"\nBUS:DEV.FUN=\"1:2.3\"\n",
                     VELM_OK, "", {{9, 1, 2, 3, std::string(255, 'n')}}},
        OverrideCase{"name_of_256_refused", "TYPE=\"9\"\nNAME=\"" + std::string(256, 'n') + "\"\n",
                     VELM_ERR_CONF_FILE_FORMAT, "Value longer than 255 characters! FILE line: 2\n", {}}));

// There is no status field: an audited read has to return VELM_OK whatever faults it finds.
struct AuditedCase {
    const char *name;
    std::string content;
    std::vector<std::string> faults;  // LINE KIND: MESSAGE, the path written as FILE
    std::vector<Slot> slots;
};

void PrintTo(const AuditedCase &c, std::ostream *os) { *os << c.name; }

// A fixture of its own, because the parameter type is part of the class and differs from that of
// SlotOverrideFile.
class AuditedSlotOverrideFile : public velm::test::MachineTest, public ::testing::WithParamInterface<AuditedCase> {};

// While an audit reads the file, every fault is reported and the record it
// is in left out, up to the next TYPE line; the other records are taken.
TEST_P(AuditedSlotOverrideFile, LeavesOutEachFaultyRecord) {
    const AuditedCase &c = GetParam();
    machine.write_file("smbios.cfg", c.content);
    std::string path = machine.path("smbios.cfg");
    // audited_faults supplies the collector and calls this, so the table is filled only once that
    // call has been made.
    auto audit_read = [&](velm::audit::Findings *faults) {
        EXPECT_EQ(read_slot_override_file(path.c_str(), velm::test::machine_state().slots, faults), VELM_OK);
    };
    // The expected faults are compared as they stand, without with_path, so the helper needs the
    // path to put FILE in its place. Their order counts too.
    EXPECT_EQ(velm::test::audited_faults(path, audit_read),
              c.faults);
    EXPECT_EQ(slot_table(), c.slots);
}

// Mostly placed behind a faulty record, to show that reading picks up again at its TYPE line.
const std::string kLan1 = "TYPE=\"41\"\nNAME=\"LAN1\"\nBUS:DEV.FUN=\"00:19.0\"\n";
const Slot kLan1Entry{41, 0x00, 0x19, 0, "LAN1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, AuditedSlotOverrideFile,
    ::testing::Values(
        AuditedCase{"sound_file", kSlot1 + kLan1, {}, {kSlot1Entry, kLan1Entry}},
        AuditedCase{"faulty_value_between_sound_records",
                    kSlot1 + "TYPE=\"9\"\nNAME=\"\"\nBUS:DEV.FUN=\"00:1d.0\"\n" + kLan1,
                    {"6 input-file: Empty NAME! FILE line: 6"},
                    {kSlot1Entry, kLan1Entry}},
        AuditedCase{"every_fault_of_one_record", "TYPE=\"10\"\nNAME=\"\"\nBUS:DEV.FUN=\"00\"\n" + kLan1,
                    {"3 input-file: Wrong TYPE number 10! FILE line: 3", "3 input-file: Empty NAME! FILE line: 3",
                     "3 input-file: Wrong BUS:DEV.FUN! FILE line: 3"},
                    {kLan1Entry}},
        // The record without its NAME ends where the next TYPE line begins.
        AuditedCase{"missing_line", "TYPE=\"9\"\nBUS:DEV.FUN=\"00:1c.0\"\n" + kLan1,
                    {"2 input-file: Can't find NAME! FILE line: 2"},
                    {kLan1Entry}},
        AuditedCase{"type_line_in_place_of_a_name", "TYPE=\"9\"\n" + kLan1,
                    {"2 input-file: Can't find NAME! FILE line: 2"},
                    {kLan1Entry}},
        // The rest of a record left out is not looked at again.
        AuditedCase{"stray_line_in_a_record", "TYPE=\"9\"\nSlot 1\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"x\"\n" + kLan1,
                    {"2 input-file: Can't find NAME! FILE line: 2"},
                    {kLan1Entry}},
        AuditedCase{"value_too_long", "TYPE=\"9\"\nNAME=\"" + std::string(256, 'n') + "\"\nBUS:DEV.FUN=\"1:0.0\"\n" + kSlot1,
                    {"2 input-file: Value longer than 255 characters! FILE line: 2"},
                    {kSlot1Entry}},
        AuditedCase{"unfinished_last_record", kSlot1 + "TYPE=\"41\"\nNAME=\"B\"\n",
                    {"6 input-file: Can't find BUS:DEV.FUN! FILE line: 6"},
                    {kSlot1Entry}},
        AuditedCase{"no_record", "# none\n", {"2 input-file: Can't find TYPE! FILE line: 2"}, {}},
        // Its faulty lines said it already.
        AuditedCase{"faulty_lines_only", "NAME=\"A\"\nBUS:DEV.FUN=\"00:1c.0\"\n",
                    {"1 input-file: Can't find TYPE! FILE line: 1"}, {}}),
    [](const ::testing::TestParamInfo<AuditedCase> &p) { return std::string(p.param.name); });

// Every record is kept, each in its own entry, past 512 too.
TEST_F(SlotOverrideFile, SixHundredRecordsAreAllKept) {
    std::string content;
    // The location is the same in all 600 records, so the test also shows that records are not
    // merged by address. The running number in the name tells which record an entry came from.
    for (int i = 0; i < 600; ++i) content += "TYPE=\"9\"\nNAME=\"S" + std::to_string(i) + "\"\nBUS:DEV.FUN=\"1:0.0\"\n";
    machine.write_file("smbios.cfg", content);
    ASSERT_EQ(read_slot_override_file(machine.path("smbios.cfg").c_str(), velm::test::machine_state().slots, nullptr), VELM_OK);
    // Checked with ASSERT, since the lookups below reach up to index 599. Index 511 is the 512th
    // entry.
    ASSERT_EQ(velm::test::machine_state().slots.size(), 600u);
    EXPECT_EQ(velm::test::slot_at(510).slot_name, "S510");
    EXPECT_EQ(velm::test::slot_at(511).slot_name, "S511");
    EXPECT_EQ(velm::test::slot_at(599).slot_name, "S599");
}

// The file none.cfg is not written here, so opening it fails. A null path has a status and a
// message of its own, apart from those of a file that cannot be opened.
TEST_F(SlotOverrideFile, MissingFileAndMissingPath) {
    std::string path = machine.path("none.cfg");
    EXPECT_EQ(velm::test::capture_stdout([&] { EXPECT_EQ(read_slot_override_file(path.c_str(), velm::test::machine_state().slots, nullptr), VELM_ERR_OPEN_FILE); }),
              "Error: Open file " + path + " failed.\n");
    EXPECT_EQ(velm::test::capture_stdout([] { EXPECT_EQ(read_slot_override_file(nullptr, velm::test::machine_state().slots, nullptr), VELM_ERR_PARAM_NULL_POINTER); }),
              "Error: *conf_file is NULL pointer.\n");
}

TEST_F(SlotOverrideFile, DebugModeShowsEachValueAndTheRecord) {
    machine.write_file("smbios.cfg", "TYPE=\"41\"\nNAME=\"LAN1\"\nBUS:DEV.FUN=\"00:19.0\"\n");
    std::string path = machine.path("smbios.cfg");
    // The flag is global, and the other tests here compare the exact output, so they need it to be
    // 0 when they start.
    g_debug_message_open = 1;
    std::string out = velm::test::capture_stdout([&] { EXPECT_EQ(read_slot_override_file(path.c_str(), velm::test::machine_state().slots, nullptr), VELM_OK); });
    // Gives the trace of one line: the head is checked once, the tail before and after its line
    // feed is removed. The doubled backslash is meant, as the trace shows the line feed as the
    // four characters \x0a.
    auto traced = [](const std::string &line) {
        return "check head char of !" + line + "\\x0a!\ncheck tail char of !" + line + "\\x0a!\nremove tail 1 char !" +
               line + "!\ncheck tail char of !" + line + "!\n";
    };
    // Each line's trace is followed by its bare value. The parsed record comes after the third,
    // with its location as plain hexadecimal numbers, so "00:19.0" reads "0 19 0".
    EXPECT_EQ(out, traced("TYPE=\"41\"") + "41\n" + traced("NAME=\"LAN1\"") + "LAN1\n" +
                       traced("BUS:DEV.FUN=\"00:19.0\"") +
                       "00:19.0\nTYPE: 41\nNAME: LAN1\nBUS:DEV.FUN: 0 19 0\nsmbios cfg file read OK!\n");
}

}  // namespace
