// The command as a user runs it: arguments in, standard output and exit
// status out, over a fake machine.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/file_text.h"
#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"

namespace {

using velm::test::expected_file;

// Runs the velm command over a fake machine and compares its standard output and exit status with
// exact expected values. The strings at the top are the building blocks of those values, and a
// table of cases joins them in the order the command prints them. A parameterized test takes one
// row at a time, runs it in the directory of its own machine and checks both results. The separate
// tests at the end first remove parts of the machine's sys tree, to show which runs depend on it
// and which do not.
const std::string kUsage = expected_file("usage.txt");
// The hexadecimal code is the exit status as well: 0x93 is 147. After a wrong word count this line
// follows the usage text; after a more specific message, as with kNoLegacy, it follows that
// message and the usage text is left out. A run without arguments exits with 147 too, but prints
// the usage text without this line.
const std::string kOutOfBound = "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n";
// 0x96 is exit status 150. An unknown first word gives this line alone, with no usage text before
// it.
const std::string kNotSupported = "Error: VELM_ERR_COMMAND_NOT_SUPPORT (0x96)\n";
const std::string kVersion = "libvelm version: 01.36\nvelm version: 01.38\n";
const std::string kNoLegacy = "NO -legacy command found!\n-sys_RXM_cfg should be used only after -legacy command.\n";
// What a port report over a machine without interfaces holds.
const std::string kEmptyReport = velm::test::kReportHeader + velm::test::kReportLegend;
const std::string kSupport = velm::test::with_module_vendor(expected_file("support.txt"));

// One row of the table: the words to run and the two results they must give.
struct CommandCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, or GoogleTest rejects it.
    const char *name;
    // Order matters, since options are peeled from the end. In -legacy -a the last word is no
    // option, so nothing is peeled and -legacy is taken as the operation: status 150. With -legacy
    // alone the word is peeled, no operation is left, and the usage text comes with 147.
    std::vector<std::string> args;
    // The whole of standard output, compared exactly, so the order of joined pieces and each line
    // end count. Empty means that nothing may be printed there.
    std::string out;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

// GoogleTest builds a new fixture for each row, so no two cases share a machine object.
class CommandLine : public ::testing::TestWithParam<CommandCase> {
protected:
    velm::test::FakeMachine machine;
};

TEST_P(CommandLine, PrintsAndExits) {
    const CommandCase &c = GetParam();
    // In the machine's directory: -morsk.cfg writes its file there.
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), c.args, machine.root());
    // Only standard output is compared; r.err is not looked at here. For the -udev rows this shows
    // that standard output stays empty, not what the error text says.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
}

// Over a machine without interfaces: what these cases show is the peeling,
// the word counts and the exits. The reports themselves have tests of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandCase{"no_arguments", {}, kUsage, 147},
        CommandCase{"peeled_in_one_pass", {"-a", "-legacy", "-sort_slotname", "-novlan"}, kEmptyReport, 0},
        CommandCase{"peeled_in_two_passes", {"-d", "eth0", "-sort_slotname", "-novlan", "-legacy"}, kEmptyReport, 0},
        CommandCase{"legacy_alone", {"-legacy"}, kUsage, 147},
        CommandCase{"option_words_alone", {"-legacy", "-novlan"}, kUsage, 147},
        CommandCase{"value_not_last", {"-d", "-legacy", "eth0"}, kUsage + kOutOfBound, 147},
        CommandCase{"option_as_operation", {"-legacy", "-a"}, kNotSupported, 150},
        CommandCase{"unknown_operation", {"-x"}, kNotSupported, 150},
        CommandCase{"operation_word_case_matters", {"-A"}, kNotSupported, 150},
        CommandCase{"a_with_an_argument", {"-a", "eth0"}, kUsage + kOutOfBound, 147},
        CommandCase{"d_without_an_argument", {"-d"}, kUsage + kOutOfBound, 147},
        CommandCase{"json_with_an_argument", {"-json", "eth0"}, kUsage + kOutOfBound, 147},
        // -json is a trailing option only after the operations that take it.
        CommandCase{"json_twice", {"-json", "-json"}, kUsage + kOutOfBound, 147},
        CommandCase{"a_with_json", {"-a", "-json"}, kUsage + kOutOfBound, 147},
        CommandCase{"verify_without_a_reference", {"-verify"}, kUsage + kOutOfBound, 147},
        CommandCase{"verify_with_json_alone", {"-verify", "-json"}, kUsage + kOutOfBound, 147},
        CommandCase{"watch_with_an_argument", {"-watch", "eth0"}, kUsage + kOutOfBound, 147},
        CommandCase{"identify_without_a_port", {"-identify"}, kUsage + kOutOfBound, 147},
        CommandCase{"identify_with_two_more_words", {"-identify", "eth0", "1", "2"}, kUsage + kOutOfBound, 147},
        CommandCase{"rxm_name_file_without_legacy", {"-a", "-sys_RXM_cfg", "rxm_name.cfg"}, kNoLegacy + kOutOfBound, 147},
        // The usual words for help and the version: on standard output, status 0.
        CommandCase{"help", {"--help"}, kUsage, 0},
        CommandCase{"help_short", {"-h"}, kUsage, 0},
        CommandCase{"help_with_an_option", {"--help", "-legacy"}, kUsage, 0},
        CommandCase{"help_with_an_argument", {"-h", "x"}, kUsage + kOutOfBound, 147},
        CommandCase{"help_after_an_operation", {"-a", "--help"}, kUsage + kOutOfBound, 147},
        CommandCase{"help_one_dash", {"-help"}, kNotSupported, 150},
        CommandCase{"version_long", {"--version"}, kVersion, 0},
        CommandCase{"version", {"-V"}, kVersion, 0},
        CommandCase{"version_with_an_option", {"-V", "-legacy"}, kVersion, 0},
        CommandCase{"version_with_an_argument", {"-V", "x"}, kUsage + kOutOfBound, 147},
        CommandCase{"message_level_out_of_range", {"-a", "-ML", "7"},
                    "Error: Parameter msg_level out of range.\n" + kEmptyReport, 0},
        CommandCase{"message_level_debug", {"-sysinfo", "-ML", "2"},
                    "Folder /sys/class/net exist\nFolder /sys/devices/pci0000:00 exist\n"
                    "mem\nCan't find by legacy method.\nCan't open /sys/firmware/efi/systab\n"
                    "/sys/firmware/dmi/tables/smbios_entry_point is NOT found.\n"
                    "Get all eth device under /sys/class/net\n\n\n"
                    "slot name:           type root port: port count: vid:  did:  cnt:  model name:  \n"
                    "Onboard_cnt: 0\nSlot_cnt: 0\n",
                    0},
        CommandCase{"repeated_options", {"-a", "-legacy", "-legacy"}, kEmptyReport, 0},
        CommandCase{"every_operation_a", {"-a"}, kEmptyReport, 0},
        CommandCase{"every_operation_p", {"-p", "5e:00.3"}, kEmptyReport, 0},
        CommandCase{"every_operation_f", {"-f", "POE"}, kEmptyReport, 0},
        CommandCase{"every_operation_support", {"-support"}, kSupport, 0},
        CommandCase{"every_operation_morsk", {"-morsk.cfg"}, "", 0},
        // udev imports every line -udev prints: its usage text and error
        // lines go to standard error.
        CommandCase{"udev_without_an_argument", {"-udev"}, "", 147},
        CommandCase{"udev_unknown_interface", {"-udev", "eth9"}, "", 153},
        CommandCase{"link_without_a_directory", {"-link"}, kUsage + kOutOfBound, 147},
        CommandCase{"link_missing_directory", {"-link", "no/such/directory"}, "Error: VELM_ERR_OPEN_DIR (0x98)\n", 152},
        CommandCase{"rename_without_link", {"-ipbatch", "-rename"},
                    "-rename should be used only after -link <directory>.\n" + kOutOfBound, 147},
        CommandCase{"ipbatch_with_an_argument", {"-ipbatch", "eth0"}, kUsage + kOutOfBound, 147},
        CommandCase{"every_operation_ipbatch", {"-ipbatch"}, "", 0},
        CommandCase{"file_name_too_long", {"-a", "-config", std::string(256, 'c')}, kUsage + kOutOfBound, 147},
        CommandCase{"diag_file_name_too_long", {"-a", "-diag", "a", std::string(300, 'd')}, kUsage + kOutOfBound,
                    147}),
    [](const ::testing::TestParamInfo<CommandCase> &p) { return std::string(p.param.name); });

// The message about the folder comes first, then the error line, whose code 0x98 is the exit
// status 152.
TEST(CommandEnvironment, WithoutClassNetTheOpenFails) {
    velm::test::FakeMachine machine;
    machine.remove("sys/class/net");
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a"});
    EXPECT_EQ(r.out,
              "/sys/class/net folder do not exist or can't access. Please check your environment\n"
              "Error: VELM_ERR_OPEN_DIR (0x98)\n");
    EXPECT_EQ(r.status, 152);
}

// At level 0 the error line has to be the entire output, and the status is still 152: the level
// changes what is printed, not the result.
TEST(CommandEnvironment, LevelZeroKeepsOnlyTheCommandsErrorLine) {
    velm::test::FakeMachine machine;
    machine.remove("sys/devices/pci0000:00");
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a", "-ML", "0"});
    EXPECT_EQ(r.out, "Error: VELM_ERR_OPEN_DIR (0x98)\n");
    EXPECT_EQ(r.status, 152);
}

// With all of sys gone, these words must still succeed, so they have to be answered before
// anything there is needed.
TEST(CommandEnvironment, VersionAndHelpNeedNoMachine) {
    velm::test::FakeMachine machine;
    machine.remove("sys");
    // Each std::pair deduces to const char * and std::string, although the literals differ in
    // length. The braced list needs that one common type.
    for (const auto &[word, out] : {std::pair{"-V", kVersion}, std::pair{"--version", kVersion},
                                    std::pair{"--help", kUsage}, std::pair{"-h", kUsage}}) {
        velm::test::CommandResult r = velm::test::run_velm(machine.root(), {word});
        // The four words share one test, so the word is added to the message to tell which run
        // failed.
        EXPECT_EQ(r.out, out) << word;
        // An empty error stream shows that the missing tree is not even complained about.
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.status, 0) << word;
    }
}

}  // namespace
