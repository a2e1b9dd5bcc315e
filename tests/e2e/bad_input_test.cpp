// Malformed input for every reader, as the command meets it on the
// appliance (tests/harness/sample_machines.h): each case damages one file
// of a machine and compares the whole output with that of the same command
// on an undamaged machine. A reader either stops the command with its one
// error line and code, or gives its defined result, and every other line of
// the report stays as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/json_check.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"

namespace {

using namespace std::string_literals;
using velm::test::EntryForm;
using velm::test::FakeMachine;

// The appliance's slot records as SMBIOS structures.
std::vector<velm::test::SmbiosStructure> appliance_structures(const std::string &slot1_name = "Slot 1") {
    return {velm::test::onboard_device("LAN1", 0x00, 0x19, 0), velm::test::onboard_device("LAN2", 0x00, 0x1f, 6),
            velm::test::system_slot(slot1_name, 0x00, 0x1c, 0), velm::test::system_slot("Slot 2", 0x00, 0x1d, 0),
            velm::test::end_of_table()};
}
const std::vector<uint8_t> kTable = velm::test::smbios_table(appliance_structures());
const uint32_t kTableLength = static_cast<uint32_t>(kTable.size());

// The appliance, its firmware tables in sysfs, and every file a user names
// in its work directory, the command's working directory:
//   smbios.cfg  the slot records          velm.cfg  panel names of Slot 1
//   rxm.cfg     a module-name file        ep.bin, dmi.bin  the -diag pair
void build(FakeMachine &machine) {
    velm::test::build_appliance(machine);
    velm::test::place_in_sysfs(machine, EntryForm::v3, kTable);
    velm::test::write_slot_override_file(machine, velm::test::appliance_slots(), "work/smbios.cfg");
    machine.write_file("work/velm.cfg", "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN3/A_BYPASS\"\n"
                                        "FUNCTION/NAME/FEATURE=\"1/LAN4/A_BYPASS\"\n");
    machine.write_file("work/rxm.cfg", "RXM-Z317 A_BYPASS\n");
    machine.write_bytes("work/ep.bin", velm::test::entry_point(EntryForm::v3, 0x7f8e1000, kTableLength));
    machine.write_bytes("work/dmi.bin", kTable);
}

// A file that a reader cannot take as a file.
void make_directory(FakeMachine &m, const std::string &file) {
    m.remove(file);
    m.make_dir(file);
}
void make_dangling(FakeMachine &m, const std::string &file) { m.make_symlink(file, "missing"); }
// A link to itself.
void make_loop(FakeMachine &m, const std::string &file) {
    m.remove(file);
    m.make_symlink(file, file.substr(file.rfind('/') + 1));
}

using Damage = std::function<void(FakeMachine &)>;
// The expected output, from the undamaged machine's.
using Expectation = std::function<std::string(const std::string &clean)>;

struct BadInputCase {
    const char *name;
    Damage damage;
    std::vector<std::string> args;
    Expectation out;
    int status;
    // The undamaged command to compare with, when not `args`: a source the
    // reader drops is compared with the command that never had it.
    std::vector<std::string> clean_args = {};
};

void PrintTo(const BadInputCase &c, std::ostream *os) { *os << c.name; }

// Exactly `text`: the command stopped before any report.
Expectation only(std::string text) {
    return [text](const std::string &) { return text; };
}

// The undamaged output with `messages` in front and each row replaced; a
// row that is not in the undamaged output fails the test.
Expectation report_with(std::string messages, std::vector<std::pair<std::string, std::string>> rows = {}) {
    return [messages, rows](const std::string &clean) {
        std::string out = clean;
        for (const auto &[before, after] : rows) {
            size_t at = out.find(before);
            if (at == std::string::npos) {
                ADD_FAILURE() << "no row in the undamaged output: " << before;
                continue;
            }
            out.replace(at, before.size(), after);
        }
        return messages + out;
    };
}

Damage write(std::string file, std::string content) {
    return [file, content](FakeMachine &m) { m.write_file(file, content); };
}
Damage directory(std::string file) {
    return [file](FakeMachine &m) { make_directory(m, file); };
}
Damage dangling(std::string file) {
    return [file](FakeMachine &m) { make_dangling(m, file); };
}
Damage loop(std::string file) {
    return [file](FakeMachine &m) { make_loop(m, file); };
}
Damage fifo(std::string file) {
    return [file](FakeMachine &m) {
        m.remove(file);
        m.make_dir(file.substr(0, file.rfind('/')));
        ASSERT_EQ(mkfifo(m.path(file).c_str(), 0600), 0) << file;
    };
}

// The same input under -json, read by a program: standard output holds one
// whole document or, when the run fails (with the status of -a), nothing;
// every message and the error line go to standard error.
void check_json(FakeMachine &machine, const BadInputCase &c, double seconds) {
    std::vector<std::string> args = c.args;
    args[0] = "-json";
    velm::test::CommandResult r = velm::test::run_velm_within(seconds, machine.root(), args, machine.path("work"));
    EXPECT_FALSE(r.timed_out) << "still waiting after " << seconds << " s";
    EXPECT_EQ(r.status, c.status);
    if (r.status == 0) {
        EXPECT_TRUE(velm::test::IsJsonReport(r.out));
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Error: VELM_ERR_"), std::string::npos) << r.err;
    }
}

// Runs the case; `seconds` above 0 kills the damaged command after that long.
void check(const BadInputCase &c, double seconds = 0) {
    FakeMachine clean_machine;
    build(clean_machine);
    velm::test::CommandResult clean = velm::test::run_velm(
        clean_machine.root(), c.clean_args.empty() ? c.args : c.clean_args, clean_machine.path("work"));
    ASSERT_EQ(clean.status, 0) << clean.out;

    FakeMachine machine;
    build(machine);
    c.damage(machine);
    velm::test::CommandResult r = velm::test::run_velm_within(seconds, machine.root(), c.args, machine.path("work"));
    EXPECT_FALSE(r.timed_out) << "still waiting after " << seconds << " s";
    EXPECT_EQ(r.out, c.out(clean.out));
    EXPECT_EQ(r.status, c.status);
    if (c.args[0] == "-a") check_json(machine, c, seconds);
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GetsItsErrorOrDefinedResultAndNothingElseChanges) { check(GetParam()); }

// A FIFO that nobody writes to: opened for reading the usual way, it would
// keep the command waiting for ever. Each is refused at once like a file that
// cannot be opened; the command is killed when it waits (far longer than a
// refusal takes), so a regression fails rather than hangs.
class FifoInput : public ::testing::TestWithParam<BadInputCase> {};

constexpr double kWaitedTooLong = 20;

TEST_P(FifoInput, IsRefusedWithoutWaiting) { check(GetParam(), kWaitedTooLong); }

const std::string kOpenError = "Error: VELM_ERR_OPEN_FILE (0x80)\n";
const std::string kFormatError = "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n";
const std::vector<std::string> kOverride = {"-a", "-smbios_cfg", "smbios.cfg"};
const std::vector<std::string> kConfig = {"-a", "-smbios_cfg", "smbios.cfg", "-config", "velm.cfg"};
const std::vector<std::string> kModuleNames = {"-a", "-smbios_cfg", "smbios.cfg", "-legacy", "-sys_RXM_cfg", "rxm.cfg"};
const std::vector<std::string> kDiag = {"-a", "-diag", "ep.bin", "dmi.bin"};
const std::vector<std::string> kFirmware = {"-a"};

std::string record(const std::string &type, const std::string &name, const std::string &location) {
    return "TYPE=\"" + type + "\"\nNAME=\"" + name + "\"\nBUS:DEV.FUN=\"" + location + "\"\n";
}
const std::string kAppliance = record("41", "LAN1", "00:19.0") + record("41", "LAN2", "00:1f.6") +
                               record("9", "Slot 1", "00:1c.0") + record("9", "Slot 2", "00:1d.0");

INSTANTIATE_TEST_SUITE_P(
    SlotOverrideFile, BadInput,
    ::testing::Values(
        BadInputCase{"name_of_300_characters", write("work/smbios.cfg", record("9", std::string(300, 'N'), "00:1c.0")),
                     kOverride, only("Value longer than 255 characters! smbios.cfg line: 2\n" + kFormatError), 129},
        // A line longer than the reader's buffer comes in pieces; the first
        // lacks its closing quote.
        BadInputCase{"line_of_5000_characters",
                     write("work/smbios.cfg", record("9", std::string(5000, 'N'), "00:1c.0")), kOverride,
                     only("Can't find NAME! smbios.cfg line: 2\n" + kFormatError), 129},
        // The text behind a NUL byte is not read: here it held the closing quote.
        BadInputCase{"nul_byte_before_the_quote",
                     write("work/smbios.cfg", "TYPE=\"9\"\nNAME=\"Slot\0 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"s),
                     kOverride, only("Can't find NAME! smbios.cfg line: 2\n" + kFormatError), 129},
        BadInputCase{"nul_byte_after_the_quote",
                     write("work/smbios.cfg", kAppliance.substr(0, kAppliance.size() - 1) + "\0junk\n"s),
                     kOverride, report_with(""), 0},
        BadInputCase{"directory", directory("work/smbios.cfg"), kOverride,
                     only("Error: Open file smbios.cfg failed.\n" + kOpenError), 128},
        BadInputCase{"dangling_link", dangling("work/smbios.cfg"), kOverride,
                     only("Error: Open file smbios.cfg failed.\n" + kOpenError), 128},
        BadInputCase{"link_loop", loop("work/smbios.cfg"), kOverride,
                     only("Error: Open file smbios.cfg failed.\n" + kOpenError), 128},
        BadInputCase{"endless_device", [](FakeMachine &m) { m.make_symlink("work/smbios.cfg", "/dev/zero"); },
                     kOverride, only("Error: Open file smbios.cfg failed.\n" + kOpenError), 128}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

const std::string kGroup = "SLOT_NAME=\"Slot 1\"\n";

INSTANTIATE_TEST_SUITE_P(
    PlatformConfigFile, BadInput,
    ::testing::Values(
        BadInputCase{"slot_name_of_300_characters", write("work/velm.cfg", "SLOT_NAME=\"" + std::string(300, 'S') + "\"\n"),
                     kConfig, only("Name longer than 255 characters! velm.cfg line: 1\n" + kFormatError), 129},
        BadInputCase{"panel_name_of_300_characters",
                     write("work/velm.cfg", kGroup + "FUNCTION/NAME/FEATURE=\"0/" + std::string(300, 'P') + "/A_BYPASS\"\n"),
                     kConfig, only("Name longer than 255 characters! velm.cfg line: 2\n" + kFormatError), 129},
        // The comment comes in pieces; the second is no entry, so it ends the
        // group and must start the next.
        BadInputCase{"comment_of_5000_characters",
                     write("work/velm.cfg", kGroup + "# " + std::string(5000, 'c') + "\nFUNCTION/NAME/FEATURE=\"0/LAN3/A_BYPASS\"\n"),
                     kConfig, only("Can't find SLOT_NAME! velm.cfg line: 3\n" + kFormatError), 129},
        BadInputCase{"nul_byte_before_the_quote",
                     write("work/velm.cfg", kGroup + "FUNCTION/NAME/FEATURE=\"0/LAN3\0/A_BYPASS\"\n"s), kConfig,
                     only("Can't find SLOT_NAME! velm.cfg line: 2\n" + kFormatError), 129},
        BadInputCase{"directory", directory("work/velm.cfg"), kConfig,
                     only("Error: Open file velm.cfg failed.\n" + kOpenError), 128},
        BadInputCase{"dangling_link", dangling("work/velm.cfg"), kConfig,
                     only("Error: Open file velm.cfg failed.\n" + kOpenError), 128}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ModuleNameFile, BadInput,
    ::testing::Values(
        BadInputCase{"name_of_300_characters", write("work/rxm.cfg", "RXM-" + std::string(296, 'Z') + " POE\n"),
                     kModuleNames, only("RXM NAME longer than 255 characters in rxm.cfg line 1\n" + kFormatError), 129},
        BadInputCase{"comment_of_5000_characters",
                     write("work/rxm.cfg", "# " + std::string(5000, 'c') + "\nRXM-Z317 A_BYPASS\n"), kModuleNames,
                     only("can't find feature for RXM in rxm.cfg file line 2\n" + kFormatError), 129},
        BadInputCase{"nul_byte_between_the_words", write("work/rxm.cfg", "RXM-Z317\0 A_BYPASS\n"s), kModuleNames,
                     only("can't find feature for RXM in rxm.cfg file line 1\n" + kFormatError), 129},
        BadInputCase{"directory", directory("work/rxm.cfg"), kModuleNames,
                     only("Error: Open file rxm.cfg failed.\n" + kOpenError), 128}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

Damage entry_point_file(std::string file, std::vector<uint8_t> bytes) {
    return [file, bytes](FakeMachine &m) { m.write_bytes(file, bytes); };
}
std::vector<uint8_t> first_bytes(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}
// The appliance's table with one more structure whose string set runs into the end.
std::vector<uint8_t> unterminated_table() {
    std::vector<uint8_t> t = kTable;
    t.insert(t.end(), {0x09, 0x11, 0x00, 0x00, 0x01});
    t.resize(t.size() + 12, 0);
    t.insert(t.end(), {'x', 'y'});
    return t;
}

const std::string kEth2Dir = "sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0";
const std::string kEth5Uevent = "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/uevent";

const std::string kEth2 = velm::test::with_module_vendor(
    "eth2            01:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:03  Slot 1                    1 (*)                        A_BYPASS-C      4   RXM-Z317 \n");
// Without its configuration space the port has no IDs, hence no model or
// feature; its neighbour in the slot keeps its own.
const std::string kEth2WithoutIds =
    "eth2            01:00.0     N/A  N/A  N/A  N/A   00:90:0b:00:00:03  Slot 1                    1 (*)                        unknown         N/A ID not found \n";
const std::string kEth3 = velm::test::with_module_vendor(
    "eth3            01:00.1     8086 1521 1d5a 201a  00:90:0b:00:00:04  Slot 1                    2 (*)                        A_BYPASS        4   RXM-Z317 \n");

// `row` with its first `from` replaced.
std::string edited(std::string row, const std::string &from, const std::string &to) {
    return row.replace(row.find(from), from.size(), to);
}
std::string eth2_mac(const std::string &shown) { return edited(kEth2, "00:90:0b:00:00:03  ", shown); }
// A slot name without a slot number gives no segment.
std::string slot_renamed(const std::string &row, const std::string &name) {
    return edited(edited(row, "Slot 1                    ", name + " "), "  4   ", "  (?) ");
}
const std::string kEth5 =
    "eth5            00:14.0(u)  0bda 8153 N/A  N/A   00:e0:4c:68:00:01  N/A                       N/A                          unknown         N/A ID not found \n";
// Without its uevent the USB adapter has no IDs.
const std::string kEth5WithoutIds =
    "eth5            00:14.0(u)  N/A  N/A  N/A  N/A   00:e0:4c:68:00:01  N/A                       N/A                          unknown         N/A ID not found \n";
const std::string kEth6 =
    "eth6            N/A         N/A  N/A  N/A  N/A   02:00:00:00:00:06  N/A                       N/A                          unknown         N/A ID not found \n";

const std::vector<std::string> kNoSlots = {"-a", "-vm"};
const std::string kNoAnchor = "Can't find SMBIOS!\n";

INSTANTIATE_TEST_SUITE_P(
    DiagnosticFiles, BadInput,
    ::testing::Values(
        // Too short for the anchor's form: no anchor; the ports get no slot.
        BadInputCase{"truncated_entry_point",
                     entry_point_file("work/ep.bin", first_bytes(velm::test::entry_point(EntryForm::v3, 0, kTableLength), 0x17)),
                     kDiag, report_with(kNoAnchor), 0, kNoSlots},
        BadInputCase{"empty_entry_point", entry_point_file("work/ep.bin", {}), kDiag, report_with(kNoAnchor), 0, kNoSlots},
        // The walk stops at the end of the table file.
        BadInputCase{"length_past_the_data",
                     entry_point_file("work/ep.bin", velm::test::entry_point(EntryForm::v3, 0, kTableLength + 0x1000)), kDiag,
                     report_with(""), 0},
        BadInputCase{"length_of_4GiB", entry_point_file("work/ep.bin", velm::test::entry_point(EntryForm::v3, 0, 0xFFFFFFFF)),
                     kDiag, report_with(""), 0},
        // The records before the abnormal one stay.
        BadInputCase{"string_set_without_terminator",
                     [](FakeMachine &m) {
                         std::vector<uint8_t> table = unterminated_table();
                         m.write_bytes("work/dmi.bin", table);
                         m.write_bytes("work/ep.bin", velm::test::entry_point(EntryForm::v3, 0, static_cast<uint32_t>(table.size())));
                     },
                     kDiag, report_with("SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n"), 0},
        // Kept to its first 255 characters; the slot column widens for it.
        BadInputCase{"designation_of_300_characters",
                     [](FakeMachine &m) {
                         std::vector<uint8_t> table = velm::test::smbios_table(appliance_structures(std::string(300, 'S')));
                         m.write_bytes("work/dmi.bin", table);
                         m.write_bytes("work/ep.bin", velm::test::entry_point(EntryForm::v3, 0, static_cast<uint32_t>(table.size())));
                     },
                     kDiag,
                     report_with("", {{kEth2, slot_renamed(kEth2, std::string(255, 'S'))},
                                      {kEth3, slot_renamed(kEth3, std::string(255, 'S'))}}),
                     0},
        BadInputCase{"entry_point_file_is_a_directory", directory("work/ep.bin"), kDiag,
                     report_with("1Can't get ep.bin\n"), 0, kNoSlots},
        BadInputCase{"table_file_is_a_dangling_link", dangling("work/dmi.bin"), kDiag, report_with("2Can't get dmi.bin\n"),
                     0, kNoSlots}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FirmwareTables, BadInput,
    ::testing::Values(
        // Without a usable system table the search goes on to the sysfs copies.
        BadInputCase{"systab_is_a_directory", directory("sys/firmware/efi/systab"), kFirmware, report_with(""), 0},
        BadInputCase{"systab_address_of_200_characters",
                     write("sys/firmware/efi/systab", "SMBIOS3=0x" + std::string(198, 'f') + "\n"), kFirmware,
                     report_with(""), 0},
        BadInputCase{"memory_table_of_4GiB",
                     [](FakeMachine &m) {
                         velm::test::write_physical_memory(m, 0xE1000, kTable);
                         velm::test::write_physical_memory(m, velm::test::kLegacyWindow,
                                                           velm::test::entry_point(EntryForm::v3, 0xE1000, 0xFFFFFFFF));
                     },
                     kFirmware, report_with(""), 0},
        BadInputCase{"sysfs_entry_point_truncated",
                     entry_point_file("sys/firmware/dmi/tables/smbios_entry_point",
                                      first_bytes(velm::test::entry_point(EntryForm::v2, 0, kTableLength), 0x1E)),
                     kFirmware, report_with(kNoAnchor), 0, kNoSlots},
        // Not a file: the sysfs copies count as absent.
        BadInputCase{"sysfs_table_is_a_directory", directory("sys/firmware/dmi/tables/DMI"), kFirmware, report_with(""),
                     0, kNoSlots}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sysfs, BadInput,
    ::testing::Values(
        BadInputCase{"config_of_3_bytes", write(kEth2Dir + "/config", "\x86\x80\x21"), kOverride,
                     report_with("", {{kEth2, kEth2WithoutIds}}), 0},
        BadInputCase{"config_is_a_directory", directory(kEth2Dir + "/config"), kOverride,
                     report_with("", {{kEth2, kEth2WithoutIds}}), 0},
        BadInputCase{"config_link_loop", loop(kEth2Dir + "/config"), kOverride,
                     report_with("", {{kEth2, kEth2WithoutIds}}), 0},
        // A device in its place is not read, as it could give any bytes.
        BadInputCase{"config_links_to_a_device",
                     [](FakeMachine &m) { m.make_symlink(kEth2Dir + "/config", "/dev/zero"); }, kOverride,
                     report_with("", {{kEth2, kEth2WithoutIds}}), 0},
        // The address is cut to the 17 characters of the column.
        BadInputCase{"address_of_200_characters", write(kEth2Dir + "/net/eth2/address", std::string(200, 'a') + "\n"),
                     kOverride, report_with("", {{kEth2, eth2_mac(std::string(17, 'a') + "  ")}}), 0},
        BadInputCase{"address_is_a_directory", directory(kEth2Dir + "/net/eth2/address"), kOverride,
                     report_with("", {{kEth2, eth2_mac("N/A                ")}}), 0},
        BadInputCase{"address_with_a_nul_byte", write(kEth2Dir + "/net/eth2/address", "00:90:0b\0:00:00:03\n"s), kOverride,
                     report_with("", {{kEth2, eth2_mac("00:90:0b           ")}}), 0},
        // An interface whose link leads round in a circle: listed, with
        // nothing read, and the scan goes on.
        BadInputCase{"interface_link_loop",
                     [](FakeMachine &m) {
                         m.make_symlink("sys/class/net/eth9", "../../devices/loop/net/eth9");
                         m.make_symlink("sys/devices/loop/net/eth9", "../../../class/net/eth9");
                     },
                     kOverride,
                     report_with("", {{kEth6, kEth6 + "eth9            N/A         N/A  N/A  N/A  N/A   N/A                N/A"
                                                      "                       N/A                          unknown         N/A ID not found \n"}}),
                     0},
        BadInputCase{"class_net_link_loop", loop("sys/class/net"), kOverride,
                     only("/sys/class/net folder do not exist or can't access. Please check your environment\n"
                          "Error: VELM_ERR_OPEN_DIR (0x98)\n"),
                     152},
        BadInputCase{"uevent_piece_of_300_characters",
                     write(kEth5Uevent, "DEVTYPE=usb_interface\nPRODUCT=" + std::string(296, '0') + "bda/8153/3000\n"),
                     kOverride, report_with(""), 0},
        BadInputCase{"uevent_line_of_5000_characters",
                     write(kEth5Uevent, "DRIVER=" + std::string(5000, 'd') + "\nPRODUCT=bda/8153/3000\n"), kOverride,
                     report_with(""), 0},
        BadInputCase{"uevent_is_a_directory", directory(kEth5Uevent), kOverride,
                     report_with("", {{kEth5, kEth5WithoutIds}}),
                     0}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

// Named on the command line, a FIFO is refused with its own message before
// the library would refuse it as a file it cannot open; met in the machine,
// it counts as a file that is not there.
std::string piped(const std::string &option, const std::string &path) {
    return "Error: " + option + " " + path + " is a pipe, not a file. velm reads its input files only from regular files.\n" +
           kOpenError;
}
const std::string kRootPortConfig = "sys/devices/pci0000:00/0000:00:1c.0/config";

INSTANTIATE_TEST_SUITE_P(
    Fifos, FifoInput,
    ::testing::Values(
        BadInputCase{"config_file", fifo("work/velm.cfg"), kConfig, only(piped("-config", "velm.cfg")), 128},
        BadInputCase{"module_name_file", fifo("work/rxm.cfg"), kModuleNames, only(piped("-sys_RXM_cfg", "rxm.cfg")), 128},
        BadInputCase{"slot_override_file", fifo("work/smbios.cfg"), kOverride, only(piped("-smbios_cfg", "smbios.cfg")),
                     128},
        BadInputCase{"diag_entry_point", fifo("work/ep.bin"), kDiag, only(piped("-diag", "ep.bin")), 128},
        BadInputCase{"diag_table", fifo("work/dmi.bin"), kDiag, only(piped("-diag", "dmi.bin")), 128},
        BadInputCase{"dev_mem", fifo("dev/mem"), kFirmware, report_with(""), 0},
        BadInputCase{"efi_systab", fifo("sys/firmware/efi/systab"), kFirmware, report_with(""), 0},
        BadInputCase{"sysfs_entry_point", fifo("sys/firmware/dmi/tables/smbios_entry_point"), kFirmware,
                     report_with(""), 0, kNoSlots},
        BadInputCase{"sysfs_table", fifo("sys/firmware/dmi/tables/DMI"), kFirmware, report_with(""), 0, kNoSlots},
        BadInputCase{"port_config", fifo(kEth2Dir + "/config"), kOverride, report_with("", {{kEth2, kEth2WithoutIds}}),
                     0},
        // Read for the module above the port; no module there is the result.
        BadInputCase{"root_port_config", fifo(kRootPortConfig), kOverride, report_with(""), 0},
        BadInputCase{"port_address", fifo(kEth2Dir + "/net/eth2/address"), kOverride,
                     report_with("", {{kEth2, eth2_mac("N/A                ")}}), 0},
        BadInputCase{"usb_uevent", fifo(kEth5Uevent), kOverride,
                     report_with("", {{kEth5, kEth5WithoutIds}}),
                     0}),
    [](const ::testing::TestParamInfo<BadInputCase> &p) { return std::string(p.param.name); });

// `-config <(cat velm.cfg)`: the shell names a pipe, the rest of the file
// waiting in it. Refused with its message, not read half.
TEST(PipeOnTheCommandLine, IsRefusedWithItsMessage) {
    FakeMachine machine;
    build(machine);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const std::string config = "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN3/A_BYPASS\"\n";
    ASSERT_EQ(::write(pipe_fds[1], config.data(), config.size()), static_cast<ssize_t>(config.size()));
    close(pipe_fds[1]);
    std::string named = "/dev/fd/" + std::to_string(pipe_fds[0]);
    velm::test::CommandResult r = velm::test::run_velm_within(
        kWaitedTooLong, machine.root(), {"-a", "-smbios_cfg", "smbios.cfg", "-config", named}, machine.path("work"));
    close(pipe_fds[0]);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, piped("-config", named));
    EXPECT_EQ(r.status, 128);
}

}  // namespace
