// The grammar of the platform configuration file, which both passes read
// through one reader: every case runs through the slot pass and the port
// pass and must give the same result and messages in both.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/input_faults.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "platform/config_reader.h"
#include "platform/port_entries.h"
#include "platform/slot_entries.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// Puts the real path, known only at run time, in place of each FILE in an expected message. The
// search goes on after the inserted path, so a path that itself contains FILE is not replaced
// again and the loop ends.
std::string with_path(std::string text, const std::string &path) {
    for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size())) {
        text.replace(at, 4, path);
    }
    return text;
}

// One call of split_fields and its expected fields. The separators are a set of single characters,
// any of which ends a field.
struct SplitCase {
    const char *value;
    const char *separators;
    int max_fields;
    std::vector<std::string> fields;
};

// The quotes make blanks and empty values visible in a failure message.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << '"' << c.value << "\" at \"" << c.separators << '"'; }

class FieldSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FieldSplitting, DropsEmptyFieldsAndStopsAtTheLimit) {
    const SplitCase &c = GetParam();
    // The array bounds max_fields: a case asking for more than 8 would need a larger one. The
    // fields are views of the case's text, so they are copied into strings for the comparison.
    std::string_view fields[8];
    int count = velm::platform::split_fields(c.value, c.separators, fields, c.max_fields);
    EXPECT_EQ(std::vector<std::string>(fields, fields + count), c.fields);
}

// Empty fields do not count towards the limit, and blanks inside a field are kept. What follows
// the last permitted field is dropped, not joined to it: "1-2-3" with a limit of 2 gives "1" and
// "2". A value cannot escape a separator, so "N/A" becomes two fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldSplitting,
    ::testing::Values(SplitCase{"0/LAN1/POE", "/", 4, {"0", "LAN1", "POE"}},
                      SplitCase{"0//LAN1/POE", "/", 4, {"0", "LAN1", "POE"}},
                      SplitCase{"//0/LAN1///POE//", "/", 4, {"0", "LAN1", "POE"}},
                      SplitCase{"0/MGMT/NCSI/1PPS/x/y", "/", 4, {"0", "MGMT", "NCSI", "1PPS"}},
                      SplitCase{"0/MGMT/N/A", "/", 4, {"0", "MGMT", "N", "A"}},
                      SplitCase{"0 / LAN 1 /POE", "/", 4, {"0 ", " LAN 1 ", "POE"}},
                      SplitCase{"", "/", 4, {}}, SplitCase{"///", "/", 4, {}},
                      SplitCase{"1-4", "/-", 2, {"1", "4"}}, SplitCase{"-a--c-", "/-", 2, {"a", "c"}},
                      SplitCase{"1-2-3", "/-", 2, {"1", "2"}}, SplitCase{"00:1c.0", ":.", 3, {"00", "1c", "0"}}));

// Line numbers are counted in 64 bits and printed whole: a file of more than
// 2^31 lines gets no negative or wrapped number in its messages.
TEST(ConfigPlace, LineNumbersPast32BitsPrintWhole) {
    // Above 2147483647, the largest signed 32-bit number; cut to 32 bits it would print as
    // -1294967296.
    const velm::platform::ConfigPlace far_down{"velm.cfg", 3'000'000'000};
    std::string said;
    // One character over the limit. The call both prints the message and returns it, the returned
    // text without the line feed.
    std::string out = capture_stdout([&] { said = velm::platform::name_too_long(std::string(256, 'n'), far_down); });
    EXPECT_EQ(out, "Name longer than 255 characters! velm.cfg line: 3000000000\n");
    EXPECT_EQ(said, "Name longer than 255 characters! velm.cfg line: 3000000000");  // the same words
    // Exactly 255 characters pass, and an empty result means that there is nothing to report.
    EXPECT_EQ(velm::platform::name_too_long(std::string(255, 'n'), far_down), "");
}

TEST(FunctionDigit, IsTheFirstCharacterAsADecimalDigit) {
    EXPECT_EQ(velm::platform::function_digit("0"), 0);
    EXPECT_EQ(velm::platform::function_digit("7"), 7);
    // Later characters are ignored, so a function number of two digits is not read as such.
    EXPECT_EQ(velm::platform::function_digit("12"), 1);
    // Nothing checks that the character is a digit: 'a' gives 97 - 48 = 49. A caller must expect
    // results outside 0 to 9.
    EXPECT_EQ(velm::platform::function_digit("a"), 'a' - '0');
}

// One file content and what reading it must give. Result and messages hold for both passes, while
// names_the_port concerns the port pass.
struct GrammarCase {
    const char *name;
    std::string content;
    velm_status result;
    std::string messages;  // the file's path written as FILE
    bool names_the_port;   // the port pass gives the port of Slot 1 the panel name LAN1
};

void PrintTo(const GrammarCase &c, std::ostream *os) { *os << c.name; }

// A slot "Slot 1" and one unnamed port of function 0 in it.
class ConfigTables : public velm::test::MachineTest {
protected:
    // Rebuilds both tables from nothing, so that a pass never sees what an earlier one changed.
    // Call it before each pass whose effect is to be checked.
    void fill_tables() {
        velm::test::machine_state().ports.clear();
        velm::test::machine_state().slots.clear();
        smbios_slot_entry &slot = velm::test::slot_at(0);
        slot.type = kSmbiosSystemSlot;
        slot.bus = 0;
        slot.dev = 0x1c;
        velm::text::copy_text(slot.slot_name, "Slot 1");
        velm::text::copy_text(slot.source_slot_name, "Slot 1");
        velm::test::set_slot_count(1);
        eth_device_entry &port = velm::test::port_at(0);
        velm::text::copy_text(port.eth_name, "eth0");
        // The port belongs to the slot through the same slot name and type. Its panel name is left
        // empty, so a name found there later came from the file.
        velm::text::copy_text(port.slot_name, "Slot 1");
        port.smbios_type = kSmbiosSystemSlot;
        port.bus = 3;
        velm::test::set_port_count(1);
    }
};

class ConfigGrammar : public ConfigTables, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(ConfigGrammar, BothPassesReadTheFileAlike) {
    const GrammarCase &c = GetParam();
    machine.write_file("velm.cfg", c.content);
    std::string path = machine.path("velm.cfg");
    // Messages name the file by the path given to the pass, so the expectation needs the full one.
    std::string expected = with_path(c.messages, path);

    fill_tables();
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(velm_check_conf_file_SW(path.c_str(), velm::test::machine_state().slots), c.result); }), expected)
        << "slot pass";
    // No case here renames the slot, so its name must survive the slot pass whether the file is
    // accepted or refused.
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "Slot 1");

    // Filled again so that the port pass starts from the same tables as the slot pass.
    fill_tables();
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(velm_check_conf_file(path.c_str(), false, velm::test::machine_state().ports), c.result); }), expected)
        << "port pass";
    // Checked for refused files too: an entry applied before the faulty line keeps its effect.
    EXPECT_EQ(velm::test::port_at(0).panel_name, c.names_the_port ? "LAN1" : "");
}

// Exactly one line with its line feed, as is the entry below, so the line numbers in the cases can
// be counted from the pieces they are joined from.
const std::string kGroup = "SLOT_NAME=\"Slot 1\"\n";
const std::string kEntry = "FUNCTION/NAME/FEATURE=\"0/LAN1/NA\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigGrammar,
    ::testing::Values(
        GrammarCase{"one_group", kGroup + kEntry, VELM_OK, "", true},
        GrammarCase{"empty_file", "", VELM_ERR_CONF_FILE_FORMAT, "Can't find SLOT_NAME! FILE line: 1\n", false},
        GrammarCase{"comments_and_blanks_only", "# a\n\n \t \r\n# b\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 5\n", false},
        GrammarCase{"group_line_alone", kGroup, VELM_OK, "", false},
        // The last line counts even without its line feed.
        GrammarCase{"group_line_alone_without_line_feed", "SLOT_NAME=\"Slot 1\"", VELM_OK, "", false},
        GrammarCase{"last_entry_without_line_feed", kGroup + "FUNCTION/NAME/FEATURE=\"0/LAN1/NA\"", VELM_OK, "", true},
        GrammarCase{"group_ending_last_line_without_line_feed", kGroup + kEntry + "garbage", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 3\n", true},
        GrammarCase{"entry_before_any_group", "# x\n\n" + kEntry + kGroup, VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 3\n", false},
        GrammarCase{"group_key_in_lower_case", "slot_name=\"Slot 1\"\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 1\n", false},
        GrammarCase{"group_key_without_closing_quote", "SLOT_NAME=\"Slot 1\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 1\n", false},
        GrammarCase{"space_before_equals", "SLOT_NAME =\"Slot 1\"\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 1\n", false},
        GrammarCase{"indented_with_trailing_blanks_and_crlf",
                    "# platform\r\n\r\n \tSLOT_NAME=\"Slot 1\"  \t\r\n\t# port\r\n   FUNCTION/NAME/FEATURE=\"0/LAN1/NA\" \r\n",
                    VELM_OK, "", true},
        // A CR LF file's blank line inside a group is blank, as it is before the first group.
        GrammarCase{"carriage_return_line_in_a_group", "SLOT_NAME=\"Slot 1\"\r\n\r\n" + kEntry, VELM_OK, "", true},
        GrammarCase{"blank_lines_in_a_group", kGroup + "\n \t\n" + kEntry, VELM_OK, "", true},
        GrammarCase{"entry_key_in_lower_case_ends_the_group", kGroup + "function/name/feature=\"0/LAN1/NA\"\n" + kEntry,
                    VELM_ERR_CONF_FILE_FORMAT, "Can't find SLOT_NAME! FILE line: 2\n", false},
        GrammarCase{"entry_without_closing_quote_ends_the_group", kGroup + "FUNCTION/NAME/FEATURE=\"0/LAN1/NA\n",
                    VELM_ERR_CONF_FILE_FORMAT, "Can't find SLOT_NAME! FILE line: 2\n", false},
        GrammarCase{"entry_before_the_error_stays", kGroup + kEntry + "\n# c\nLAN2\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Can't find SLOT_NAME! FILE line: 5\n", true},
        GrammarCase{"second_group_for_the_same_slot", kGroup + "# first\n" + kGroup + kEntry, VELM_OK, "", true},
        // A line of more than 1023 characters is read in pieces, each counted as a line.
        GrammarCase{"long_comment_in_pieces", kGroup + "#" + std::string(1100, 'x') + "\n" + kEntry,
                    VELM_ERR_CONF_FILE_FORMAT, "Can't find SLOT_NAME! FILE line: 3\n", false},
        GrammarCase{"slot_name_of_256_refused", "SLOT_NAME=\"" + std::string(256, 's') + "\"\n",
                    VELM_ERR_CONF_FILE_FORMAT, "Name longer than 255 characters! FILE line: 1\n", false}),
    [](const ::testing::TestParamInfo<GrammarCase> &p) { return std::string(p.param.name); });

// One file read under audit, with the faults it must report and the state both passes must leave
// behind.
struct AuditedCase {
    const char *name;
    std::string content;
    std::vector<std::string> faults;  // LINE KIND: MESSAGE, the path written as FILE, pass by pass
    const char *slot_name;            // Slot 1's name after the slot pass
    const char *panel_name;           // its port's after the port pass
    size_t unreached;                 // the entries noted as reaching no port
};

void PrintTo(const AuditedCase &c, std::ostream *os) { *os << c.name; }

// TEST_P needs a class with a parameter and the single TEST_F below does not, so each has its own
// on top of the same tables.
class AuditedConfig : public ConfigTables {};
class AuditedConfigFile : public AuditedConfig, public ::testing::WithParamInterface<AuditedCase> {};

// While an audit reads the file, each faulty line is reported and left
// out: the group goes on after it. A group that cannot be used is left out
// with its entries, from both passes.
TEST_P(AuditedConfigFile, LeavesOutEachFaultyLine) {
    const AuditedCase &c = GetParam();
    machine.write_file("velm.cfg", c.content);
    std::string path = machine.path("velm.cfg");
    fill_tables();
    // The file is read once and both passes work on this object, which also collects the entries
    // that reached no port.
    velm::platform::PlatformConfig config;
    EXPECT_EQ(velm::test::audited_faults(path,
                                         [&](velm::audit::Findings *faults) {
                                             // With a list for the faults, a malformed line is
                                             // noted there and the read returns VELM_OK. The same
                                             // kinds of line end in VELM_ERR_CONF_FILE_FORMAT in
                                             // the grammar tests above.
                                             EXPECT_EQ(config.read(path.c_str(), faults), VELM_OK);
                                             // Slot entries go first, then port entries. The
                                             // expected faults are listed in that order, after
                                             // those of the read itself.
                                             EXPECT_EQ(velm::platform::apply_slot_entries(config, velm::test::machine_state().slots, faults), VELM_OK);
                                             EXPECT_EQ(velm::platform::apply_port_entries(config, velm::test::machine_state().ports, {}, faults), VELM_OK);
                                         }),
              c.faults);
    EXPECT_EQ(velm::test::slot_at(0).slot_name, c.slot_name);
    EXPECT_EQ(velm::test::port_at(0).panel_name, c.panel_name);
    EXPECT_EQ(config.unreached().size(), c.unreached);
}

// Names the same port as kEntry but differently, so the panel name shows which of the two lines
// took effect.
const std::string kLan2 = "FUNCTION/NAME/FEATURE=\"0/LAN2/NA\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AuditedConfigFile,
    ::testing::Values(
        AuditedCase{"sound_file", kGroup + kEntry, {}, "Slot 1", "LAN1", 0},
        AuditedCase{"entries_before_any_group", kEntry + "# x\n" + kEntry + kGroup + kLan2,
                    {"1 input-file: Can't find SLOT_NAME! FILE line: 1", "3 input-file: Can't find SLOT_NAME! FILE line: 3"},
                    "Slot 1", "LAN2", 0},
        AuditedCase{"misspelt_entry_inside_a_group", kGroup + "FUNCTON/NAME/FEATURE=\"0/LAN2/NA\"\n" + kEntry,
                    {"2 input-file: Can't find SLOT_NAME! FILE line: 2"}, "Slot 1", "LAN1", 0},
        AuditedCase{"faulty_line_before_a_rename", kGroup + "garbage\nCHANGE_NAME=\"Slot A\"\n",
                    {"2 input-file: Can't find SLOT_NAME! FILE line: 2"}, "Slot A", "", 0},
        // Its entries are not taken for the group before.
        AuditedCase{"slot_name_too_long", kGroup + kEntry + "SLOT_NAME=\"" + std::string(256, 's') + "\"\n" + kLan2,
                    {"3 input-file: Name longer than 255 characters! FILE line: 3"}, "Slot 1", "LAN1", 0},
        AuditedCase{"group_for_no_slot", "SLOT_NAME=\"Slot 9\"\nCHANGE_NAME=\"Slot 1\"\n" + kEntry + kGroup,
                    {"1 config-no-slot: Can't find SLOT_NAME in SMBIOS type9/41 record! FILE line: 1"}, "Slot 1", "",
                    0},
        AuditedCase{"every_faulty_entry",
                    kGroup + "FUNCTION/NAME/FEATURE=\"0/LAN1\"\nFUNCTION/NAME/BUS_ORDER=\"0\"\n"
                             "FUNCTION/NAME/FEATURE=\"0/LAN1/XX\"\nCHANGE_NAME=\"" + std::string(256, 'c') + "\"\n" + kEntry,
                    {"5 input-file: Name longer than 255 characters! FILE line: 5",
                     "2 input-file: Wrong FUNCTION/NAME/FEATURE=\" format! FILE line: 2",
                     "3 input-file: Wrong FUNCTION/NAME/BUS_ORDER=\" format! FILE line: 3",
                     "4 input-file: Not supported feature! FILE line: 4"},
                    "Slot 1", "LAN1", 0},
        AuditedCase{"entry_for_no_port", kGroup + kEntry + "FUNCTION/NAME/FEATURE=\"1/LAN2/NA\"\n", {}, "Slot 1",
                    "LAN1", 1},
        AuditedCase{"comments_only", "# a\n", {"2 input-file: Can't find SLOT_NAME! FILE line: 2"}, "Slot 1", "", 0}),
    [](const ::testing::TestParamInfo<AuditedCase> &p) { return std::string(p.param.name); });

// What the port pass notes of an entry that reaches no port.
TEST_F(AuditedConfig, NotesWhatAnEntryMissed) {
    machine.write_file("velm.cfg", kGroup + "FUNCTION/NAME/BUS_ORDER=\"0/WAN/H\"\nFUNCTION/NAME/FEATURE=\"2/X/NA\"\n"
                                            "SLOT_NAME=\"LAN9\"\nFUNCTION/NAME/FEATURE=\"0/Y/POE\"\n");
    fill_tables();
    // A slot to which no port belongs, so an entry can miss at the level of the slot.
    smbios_slot_entry &empty = velm::test::slot_at(1);
    empty.type = kSmbiosOnboardDevice;
    velm::text::copy_text(empty.slot_name, "LAN9");
    velm::text::copy_text(empty.source_slot_name, "LAN9");
    velm::test::set_slot_count(2);
    velm::platform::PlatformConfig config;
    // The output is captured just to keep it out of the test's own; what matters is the list
    // checked afterwards.
    capture_stdout([&] {
        // Without a list of faults the unreached entries are still noted, so they do not depend on
        // an audit.
        ASSERT_EQ(config.read(machine.path("velm.cfg").c_str(), nullptr), VELM_OK);
        ASSERT_EQ(velm::platform::apply_port_entries(config, velm::test::machine_state().ports, {}, nullptr), VELM_OK);
    });
    ASSERT_EQ(config.unreached().size(), 3u);
    const velm::platform::UnreachedEntry &bus = config.unreached()[0];
    EXPECT_EQ(bus.line, 2);
    EXPECT_EQ(bus.key, velm::platform::ConfigKey::kBusOrder);
    EXPECT_EQ(bus.value, "0/WAN/H");
    EXPECT_EQ(bus.slot_name, "Slot 1");
    EXPECT_EQ(bus.function, 0);
    // The entry's "H" is held as 1. Slot and function both have a port, as the flags below say, so
    // it is the bus order that nothing matched.
    EXPECT_EQ(bus.bus_order, 1);
    EXPECT_TRUE(bus.slot_has_ports);
    EXPECT_TRUE(bus.function_has_ports);
    const velm::platform::UnreachedEntry &function = config.unreached()[1];
    EXPECT_EQ(function.key, velm::platform::ConfigKey::kFeature);
    EXPECT_EQ(function.function, 2);
    // A FEATURE entry carries no bus order, which -1 expresses; 0 could be confused with a real
    // one.
    EXPECT_EQ(function.bus_order, -1);
    EXPECT_TRUE(function.slot_has_ports);
    // The flags tell how far the match got: slot 1 has a port, but none of function 2.
    EXPECT_FALSE(function.function_has_ports);
    const velm::platform::UnreachedEntry &empty_slot = config.unreached()[2];
    EXPECT_EQ(empty_slot.line, 5);
    EXPECT_EQ(empty_slot.slot_name, "LAN9");
    // Here the match already fails at the slot, although the slot itself is in the table.
    EXPECT_FALSE(empty_slot.slot_has_ports);
}

class ConfigFile : public velm::test::MachineTest {};

TEST_F(ConfigFile, MissingFileAndMissingNameInBothPasses) {
    std::string path = machine.path("none.cfg");
    // Lambdas without captures convert to plain function pointers, which gives the two passes one
    // signature and lets the loop put both through the same checks.
    velm_status (*port_pass)(const char *) = [](const char *file) {
        return velm_check_conf_file(file, false, velm::test::machine_state().ports);
    };
    velm_status (*slot_pass)(const char *) = [](const char *file) {
        return velm_check_conf_file_SW(file, velm::test::machine_state().slots);
    };
    for (auto pass : {slot_pass, port_pass}) {
        EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(pass(path.c_str()), VELM_ERR_OPEN_FILE); }),
                  "Error: Open file " + path + " failed.\n");
        // A null name has its own message and code and is not treated as a file that failed to
        // open.
        EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(pass(nullptr), VELM_ERR_PARAM_NULL_POINTER); }),
                  "Error: *conf_file is NULL pointer.\n");
    }
}

TEST_F(ConfigFile, WithErrorMessagesOffTheCodesStay) {
    machine.write_file("velm.cfg", "# nothing\n");
    std::string path = machine.path("velm.cfg");
    g_error_message_open = 0;
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(velm_check_conf_file(path.c_str(), false, velm::test::machine_state().ports), VELM_ERR_CONF_FILE_FORMAT); }), "");
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(velm_check_conf_file_SW(path.c_str(), velm::test::machine_state().slots), VELM_ERR_CONF_FILE_FORMAT); }),
              "");
}

}  // namespace
