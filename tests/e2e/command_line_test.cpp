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
#include "lifecycle/version_numbers.h"

namespace {

using velm::test::expected_file;

const std::string kUsage = expected_file("usage.txt");
const std::string kOutOfBound = "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n";
const std::string kNotSupported = "Error: VELM_ERR_COMMAND_NOT_SUPPORT (0x96)\n";
const std::string kVersion = "libvelm version: " VELM_LIBRARY_VERSION_TEXT "\nvelm version: " VELM_COMMAND_VERSION_TEXT "\n";
const std::string kNoLegacy = "NO -legacy command found!\n-sys_RXM_cfg should be used only after -legacy command.\n";
// What a port report over a machine without interfaces holds.
const std::string kEmptyReport = velm::test::kReportHeader + velm::test::kReportLegend;
const std::string kSupport = velm::test::with_module_vendor(expected_file("support.txt"));

struct CommandCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    int status;
    // Standard error: the line that names the word at fault, if any.
    std::string err = "";
};

void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandCase> {
protected:
    velm::test::FakeMachine machine;
};

// What the firmware search of a machine without SMBIOS data says.
const std::string kNoSmbios =
    "velm: no SMBIOS data: /dev/mem: No such file or directory, /sys/firmware/dmi/tables/smbios_entry_point: No "
    "such file or directory\n";
TEST_P(CommandLine, PrintsAndExits) {
    const CommandCase &c = GetParam();
    // In the machine's directory: -morsk.cfg writes its file there.
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), c.args, machine.root());
    EXPECT_EQ(r.out, c.out);
    // The machine has no SMBIOS data, which every open says: not the command line's doing.
    std::string err = r.err;
    if (size_t at = err.find(kNoSmbios); at != std::string::npos) err.erase(at, kNoSmbios.size());
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(r.status, c.status);
}

std::string unknown(const std::string &word) {
    return "velm: unknown operation \"" + word + "\" (velm --help lists them)\n";
}
const std::string kNoEth0 = "velm: no interface \"eth0\" (velm -a lists them)\n";

// Over a machine without interfaces: what these cases show is the peeling,
// the word counts and the exits. The reports themselves have tests of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandCase{"no_arguments", {}, kUsage, 147},
        CommandCase{"peeled_in_one_pass", {"-a", "-legacy", "-sort_slotname", "-novlan"}, kEmptyReport, 0},
        CommandCase{"peeled_in_two_passes", {"-d", "eth0", "-sort_slotname", "-novlan", "-legacy"}, kEmptyReport, 0,
                    kNoEth0},
        CommandCase{"legacy_alone", {"-legacy"}, kUsage, 147},
        CommandCase{"option_words_alone", {"-legacy", "-novlan"}, kUsage, 147},
        CommandCase{"value_not_last", {"-d", "-legacy", "eth0"}, kUsage + kOutOfBound, 147,
                    "velm: \"eth0\": -d takes one argument\n"},
        CommandCase{"option_as_operation", {"-legacy", "-a"}, kNotSupported, 150, unknown("-legacy")},
        CommandCase{"unknown_operation", {"-x"}, kNotSupported, 150, unknown("-x")},
        CommandCase{"unknown_operation_bogus", {"-bogus"}, kNotSupported, 150, unknown("-bogus")},
        CommandCase{"version_lower_case", {"-v"}, kNotSupported, 150, unknown("-v")},
        // A control byte in the word is shown escaped.
        CommandCase{"unknown_operation_escaped", {"-\x1b[2J"}, kNotSupported, 150, unknown("-\\x1b[2J")},
        CommandCase{"operation_word_case_matters", {"-A"}, kNotSupported, 150, unknown("-A")},
        CommandCase{"a_with_an_argument", {"-a", "extra"}, kUsage + kOutOfBound, 147,
                    "velm: \"extra\": -a takes no argument\n"},
        CommandCase{"d_without_an_argument", {"-d"}, kUsage + kOutOfBound, 147, "velm: -d needs an interface name\n"},
        CommandCase{"d_with_two_arguments", {"-d", "eth0", "eth1"}, kUsage + kOutOfBound, 147,
                    "velm: \"eth1\": -d takes one argument\n"},
        CommandCase{"f_without_an_argument", {"-f"}, kUsage + kOutOfBound, 147, "velm: -f needs a feature name\n"},
        CommandCase{"p_without_an_argument", {"-p"}, kUsage + kOutOfBound, 147,
                    "velm: -p needs a PCI address (bus:dev.fun)\n"},
        CommandCase{"o_without_an_argument", {"-o", "-legacy"}, kUsage + kOutOfBound, 147,
                    "velm: -o needs a file name\n"},
        CommandCase{"d_no_such_interface", {"-d", "eth0"}, kEmptyReport, 0, kNoEth0},
        // The report upper-cases the address; the line shows it as given.
        CommandCase{"p_no_such_address", {"-p", "5e:00.3"}, kEmptyReport, 0,
                    "velm: no port at PCI address \"5e:00.3\" (velm -a lists them)\n"},
        // -json's standard output holds a document or nothing.
        CommandCase{"json_with_an_argument", {"-json", "eth0"}, "", 147,
                    kUsage + kOutOfBound + "velm: \"eth0\": -json takes no argument\n"},
        CommandCase{"json_rxm_name_file_without_legacy", {"-json", "-sys_RXM_cfg", "rxm_name.cfg"}, "", 147,
                    kNoLegacy + kOutOfBound},
        CommandCase{"json_file_name_too_long", {"-json", "-config", std::string(256, 'c')}, "", 147,
                    kUsage + kOutOfBound},
        // -json is a trailing option only after the operations that take it.
        CommandCase{"json_twice", {"-json", "-json"}, "", 147,
                    kUsage + kOutOfBound + "velm: \"-json\": -json takes no argument\n"},
        CommandCase{"a_with_json", {"-a", "-json"}, kUsage + kOutOfBound, 147, "velm: \"-json\": -a takes no argument\n"},
        CommandCase{"verify_without_a_reference", {"-verify"}, kUsage + kOutOfBound, 147,
                    "velm: -verify needs a file name\n"},
        // With its -json the usage error goes to standard error too.
        CommandCase{"verify_with_json_alone", {"-verify", "-json"}, "", 147,
                    kUsage + kOutOfBound + "velm: -verify needs a file name\n"},
        CommandCase{"watch_with_an_argument", {"-watch", "eth0"}, kUsage + kOutOfBound, 147,
                    "velm: \"eth0\": -watch takes no argument\n"},
        CommandCase{"identify_without_a_port", {"-identify"}, kUsage + kOutOfBound, 147,
                    "velm: -identify needs a port's or a slot's name\n"},
        CommandCase{"identify_with_two_more_words", {"-identify", "eth0", "1", "2"}, kUsage + kOutOfBound, 147,
                    "velm: \"2\": -identify takes no more words\n"},
        CommandCase{"rxm_name_file_without_legacy", {"-a", "-sys_RXM_cfg", "rxm_name.cfg"}, kNoLegacy + kOutOfBound, 147},
        // The usual words for help and the version: on standard output, status 0.
        CommandCase{"help", {"--help"}, kUsage, 0},
        CommandCase{"help_short", {"-h"}, kUsage, 0},
        CommandCase{"help_with_an_option", {"--help", "-legacy"}, kUsage, 0},
        CommandCase{"help_with_an_argument", {"-h", "x"}, kUsage + kOutOfBound, 147, "velm: \"x\": -h takes no argument\n"},
        CommandCase{"help_after_an_operation", {"-a", "--help"}, kUsage + kOutOfBound, 147,
                    "velm: \"--help\": -a takes no argument\n"},
        CommandCase{"help_one_dash", {"-help"}, kNotSupported, 150, unknown("-help")},
        CommandCase{"version_long", {"--version"}, kVersion, 0},
        CommandCase{"version", {"-V"}, kVersion, 0},
        CommandCase{"version_with_an_option", {"-V", "-legacy"}, kVersion, 0},
        CommandCase{"version_with_an_argument", {"-V", "x"}, kUsage + kOutOfBound, 147,
                    "velm: \"x\": -V takes no argument\n"},
        // The library's line stays on standard output; which level is used
        // goes to standard error.
        CommandCase{"message_level_out_of_range", {"-a", "-ML", "7"},
                    "Error: Parameter msg_level out of range.\n" + kEmptyReport, 0,
                    "velm: -ML 7 is out of range (0 to 2): message level 1 used\n"},
        CommandCase{"message_level_negative", {"-a", "-ML", "-1"},
                    "Error: Parameter msg_level out of range.\n" + kEmptyReport, 0,
                    "velm: -ML -1 is out of range (0 to 2): message level 1 used\n"},
        CommandCase{"message_level_not_a_number", {"-a", "-ML", "abc"}, kEmptyReport, 0,
                    "velm: -ML \"abc\" is not a number: message level 0 used\n"},
        CommandCase{"message_level_trailing_letters", {"-a", "-ML", "1x"}, kEmptyReport, 0,
                    "velm: -ML \"1x\" is not a number: message level 1 used\n"},
        CommandCase{"message_level_empty", {"-a", "-ML", ""}, kEmptyReport, 0,
                    "velm: -ML \"\" is not a number: message level 0 used\n"},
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
        CommandCase{"every_operation_p", {"-p", "0000:5E:00.3"}, kEmptyReport, 0,
                    "velm: no port at PCI address \"0000:5E:00.3\" (velm -a lists them)\n"},
        CommandCase{"every_operation_f", {"-f", "POE"}, kEmptyReport, 0},
        CommandCase{"every_operation_support", {"-support"}, kSupport, 0},
        CommandCase{"every_operation_morsk", {"-morsk.cfg"}, "", 0},
        // udev imports every line -udev prints: its usage text and error
        // lines go to standard error.
        CommandCase{"udev_without_an_argument", {"-udev"}, "", 147,
                    kUsage + kOutOfBound + "velm: -udev needs an interface name\n"},
        CommandCase{"udev_unknown_interface", {"-udev", "eth9"}, "", 153,
                    "Error: VELM_ERR_NIC_NOT_EXIST (0x99)\nvelm: no interface \"eth9\" (velm -a lists them)\n"},
        CommandCase{"udev_rxm_name_file_without_legacy", {"-udev", "eth0", "-sys_RXM_cfg", "rxm_name.cfg"}, "", 147,
                    kNoLegacy + kOutOfBound},
        CommandCase{"link_without_a_directory", {"-link"}, kUsage + kOutOfBound, 147, "velm: -link needs a directory\n"},
        CommandCase{"link_missing_directory", {"-link", "no/such/directory"}, "Error: VELM_ERR_OPEN_DIR (0x98)\n", 152,
                    "cannot open the directory no/such/directory\nvelm: no/such/directory: No such file or directory\n"},
        CommandCase{"rename_without_link", {"-ipbatch", "-rename"},
                    "-rename should be used only after -link <directory>.\n" + kOutOfBound, 147},
        CommandCase{"ipbatch_with_an_argument", {"-ipbatch", "eth0"}, kUsage + kOutOfBound, 147,
                    "velm: \"eth0\": -ipbatch takes no argument\n"},
        CommandCase{"every_operation_ipbatch", {"-ipbatch"}, "", 0},
        CommandCase{"file_name_too_long", {"-a", "-config", std::string(256, 'c')}, kUsage + kOutOfBound, 147},
        CommandCase{"diag_file_name_too_long", {"-a", "-diag", "a", std::string(300, 'd')}, kUsage + kOutOfBound,
                    147}),
    [](const ::testing::TestParamInfo<CommandCase> &p) { return std::string(p.param.name); });

TEST(CommandEnvironment, WithoutClassNetTheOpenFails) {
    velm::test::FakeMachine machine;
    machine.remove("sys/class/net");
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a"});
    EXPECT_EQ(r.out,
              "/sys/class/net folder do not exist or can't access. Please check your environment\n"
              "Error: VELM_ERR_OPEN_DIR (0x98)\n");
    EXPECT_EQ(r.status, 152);
}

TEST(CommandEnvironment, LevelZeroKeepsOnlyTheCommandsErrorLine) {
    velm::test::FakeMachine machine;
    machine.remove("sys/devices/pci0000:00");
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-a", "-ML", "0"});
    EXPECT_EQ(r.out, "Error: VELM_ERR_OPEN_DIR (0x98)\n");
    EXPECT_EQ(r.status, 152);
}

TEST(CommandEnvironment, VersionAndHelpNeedNoMachine) {
    velm::test::FakeMachine machine;
    machine.remove("sys");
    for (const auto &[word, out] : {std::pair{"-V", kVersion}, std::pair{"--version", kVersion},
                                    std::pair{"--help", kUsage}, std::pair{"-h", kUsage}}) {
        velm::test::CommandResult r = velm::test::run_velm(machine.root(), {word});
        EXPECT_EQ(r.out, out) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.status, 0) << word;
    }
}

}  // namespace
