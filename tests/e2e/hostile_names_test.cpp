// Names that hold control bytes, from every place outside text comes from:
// interface names, an address file, the firmware's slot designations, the
// platform configuration file. Nothing the command prints or writes may
// carry such a byte raw; the names show escaped, as "\xNN".

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/file_text.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;
using velm::test::read_file;

// The kernel refuses "/", ":" and white space in an interface name, and
// names of 16 bytes or more; ESC and BEL pass. A fake machine holds any
// name, CR included.
const std::string kRetitle = "\x1b]0;pwned\x07";  // sets the terminal's title
const std::string kCarriageReturn = "lan\r0";
const std::string kBell = "v\x07";
// Cursor up one line and erase it: hides the row above, and still ends in
// the slot's number.
const std::string kCursorUp = "\x1b[1A\x1b[2KSlot 1";

class HostileNames : public ::testing::Test {
protected:
    HostileNames() {
        machine.add_loopback();
        machine.make_dir("work");
        PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
        machine.add_pci_nic(kRetitle, "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
        machine.add_pci_nic("eth1", "00:1c.0/01:00.1", bypass, "zz:90:0b:00:00:04");
        machine.add_pci_nic("eth2", "00:1d.0/02:00.0", bypass, "00:90:0b:00:00:05");
        machine.add_pci_nic("eth3", "00:1d.0/02:00.1", bypass, "00:90:0b:00:00:06");
        machine.add_pci_nic(kCarriageReturn, "00:19.0", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0),
                            "\x1b[8m00:90");
        machine.add_virtual_nic(kBell, "02:00:00:00:00:07");
        velm::test::place_in_sysfs(
            machine, velm::test::EntryForm::v3,
            velm::test::smbios_table({velm::test::onboard_device("LAN1", 0x00, 0x19, 0),
                                      velm::test::system_slot(kCursorUp, 0x00, 0x1c, 0),
                                      velm::test::system_slot("Slot 2", 0x00, 0x1d, 0),
                                      velm::test::end_of_table()}));
        // A tab in a panel name; a feature against the catalogue for the
        // slot whose designation moves the cursor (an error line names it).
        machine.write_file("velm.cfg", "SLOT_NAME=\"LAN1\"\n"
                                       "FUNCTION/NAME/FEATURE=\"0/MGMT\tA/NCSI\"\n"
                                       "SLOT_NAME=\"" + kCursorUp + "\"\n"
                                       "FUNCTION/NAME/FEATURE=\"1/WAN/POE\"\n");
    }

    velm::test::CommandResult run(std::vector<std::string> args) {
        args.push_back("-config");
        args.push_back(machine.path("velm.cfg"));
        return velm::test::run_velm(machine.root(), args, machine.path("work"));
    }

    FakeMachine machine;
};

// The first control byte of `text` other than a line feed, as "offset:
// 0xNN"; empty when there is none.
std::string raw_control_byte(const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f) {
            char at[48];
            std::snprintf(at, sizeof at, "offset %zu: 0x%02x", i, byte);
            return at;
        }
    }
    return "";
}

const std::string kMismatch =
    "CFG file feature (POE) is not matched with Orvane default feature. Slot Name (\\x1b[1A\\x1b[2KSlot 1) CFG "
    "file line: 4\nIf you want to overwrite please add -F command!\n";

// Widths count the escapes as printed: a name as long as its column or
// longer pushes the rest of the row, as a long name always did. Neither
// address made only of hexadecimal digits and colons: no address read.
const std::string kReport =
    velm::test::kReportHeader +
    velm::test::with_module_vendor(
        "lan\\x0d0        00:19.0     8086 15b8 8086 0000  N/A                LAN1                      MGMT\\x09A    "
        "                NCSI            N/A Onboard \n"
        "\\x1b]0;pwned\\x07 01:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:03  \\x1b[1A\\x1b[2KSlot 1      1 (*)     "
        "                   A_BYPASS-C      4   RXM-Z317 \n"
        "eth1            01:00.1     8086 1521 1d5a 201a  N/A                \\x1b[1A\\x1b[2KSlot 1      2 (*)     "
        "                   A_BYPASS(!)     4   RXM-Z317 \n"
        "eth2            02:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:05  Slot 2                    1 (*)     "
        "                   A_BYPASS-C      8   RXM-Z317 \n"
        "eth3            02:00.1     8086 1521 1d5a 201a  00:90:0b:00:00:06  Slot 2                    2 (*)     "
        "                   A_BYPASS        8   RXM-Z317 \n"
        "v\\x07           N/A         N/A  N/A  N/A  N/A   02:00:00:00:00:07  N/A                       N/A       "
        "                   unknown         N/A ID not found \n") +
    velm::test::kReportLegend;

TEST_F(HostileNames, ThePortReportShowsEveryNameEscaped) {
    velm::test::CommandResult r = run({"-a"});
    EXPECT_EQ(r.out, kMismatch + kReport);
    EXPECT_EQ(r.status, 0);
}

TEST_F(HostileNames, TheFileReportHoldsTheSameRows) {
    std::string path = machine.path("report.txt");
    velm::test::CommandResult r = run({"-o", path});
    EXPECT_EQ(r.out, kMismatch);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), kReport);
}

TEST_F(HostileNames, SysinfoShowsTheDesignationEscaped) {
    velm::test::CommandResult r = run({"-sysinfo"});
    EXPECT_EQ(r.out, kMismatch +
                         "Onboard_cnt: 1\nSlot_cnt: 2\nLAN1: Onboard\n\\x1b[1A\\x1b[2KSlot 1: RXM-Z317\n"
                         "Slot 2: RXM-Z317\n");
    EXPECT_EQ(r.status, 0);
}

// The control tool could not address the interface safely, and its name
// would break the record: left out, with a warning that names it escaped.
TEST_F(HostileNames, MorskCfgLeavesOutAPortWhoseNameHoldsControlBytes) {
    velm::test::CommandResult r = run({"-morsk.cfg"});
    EXPECT_EQ(r.out, kMismatch +
                         "Warning! \\x1b]0;pwned\\x07 has control characters in its name, it is not written into "
                         "morsk.cfg!\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(machine.path("work/morsk.cfg")),
              "eth_name: eth2\nSEGMENT: 8\nBUS: 02\nDEV: 00\nFUN: 0\n\nTYPE:PCIE\n\n");
}

struct OutputCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> shown;  // texts the output holds
};

void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }

class HostileOutputs : public HostileNames, public ::testing::WithParamInterface<OutputCase> {};

// Whatever the operation, not one control byte reaches the terminal raw.
TEST_P(HostileOutputs, CarryNoRawControlByte) {
    velm::test::CommandResult r = run(GetParam().args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(raw_control_byte(r.out), "") << r.out;
    EXPECT_EQ(raw_control_byte(r.err), "") << r.err;
    for (const std::string &text : GetParam().shown) EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileOutputs,
    ::testing::Values(
        OutputCase{"all", {"-a"}, {"lan\\x0d0 ", "\\x1b]0;pwned\\x07 ", "MGMT\\x09A ", "v\\x07 "}},
        OutputCase{"one_interface", {"-d", kRetitle}, {"\\x1b]0;pwned\\x07 01:00.0"}},
        OutputCase{"one_feature", {"-f", "A_BYPASS"}, {"\\x1b]0;pwned\\x07 01:00.0", "\\x1b[1A\\x1b[2KSlot 1 "}},
        OutputCase{"one_function", {"-p", "00:19.0"}, {"lan\\x0d0 ", "MGMT\\x09A "}},
        OutputCase{"sysinfo", {"-sysinfo"}, {"\\x1b[1A\\x1b[2KSlot 1: "}},
        OutputCase{"morsk_cfg", {"-morsk.cfg"}, {"Warning! \\x1b]0;pwned\\x07 "}},
        OutputCase{"json", {"-json"}, {"\\u001b]0;pwned\\u0007"}},
        OutputCase{"trace",
                   {"-a", "-ML", "2"},
                   {"eth name: \\x1b]0;pwned\\x07\n", "found vlan ../../devices/virtual/net/v\\x07\n",
                    "addr: \\x1b[8m00:90\n", "!FUNCTION/NAME/FEATURE=\"0/MGMT\\x09A/NCSI\"\\x0a!\n"}}),
    [](const ::testing::TestParamInfo<OutputCase> &p) { return std::string(p.param.name); });

// --- Names the kernel refuses, and C1 and bidirectional controls ----------

// A tree someone wrote (a capture, -root) may hold names no kernel gives:
// with blanks, ip -batch would run "victim altname pwn" against another
// interface. C1 controls steer 8-bit terminals (0x9B is CSI) and the
// bidirectional overrides turn the text around; valid UTF-8 stays.
const std::string kBlanks = "victim altname pwn";
const std::string kStrayCsi = "c1\x9b" "2J";            // 0x9B outside a character
const std::string kC1Character = "n\xc2\x85x";          // U+0085
const std::string kOverride = "lan\xe2\x80\xae" "1";    // U+202E
const std::string kIsolate = "Slot \xe2\x81\xa6" "2";   // U+2066
const std::string kUtf8 = "Slot \xc3\xa9\xe2\x82\xac";  // e-acute, euro: stays

class SteeringNames : public ::testing::Test {
protected:
    SteeringNames() {
        machine.add_loopback();
        machine.make_dir("work");
        machine.make_dir("network");
        PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
        machine.add_pci_nic(kBlanks, "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
        machine.add_pci_nic(kStrayCsi, "00:1c.0/01:00.1", bypass, "00:90:0b:00:00:04");
        machine.add_pci_nic(kOverride, "00:1d.0/02:00.0", bypass, "00:90:0b:00:00:05");
        machine.add_pci_nic(kC1Character, "00:1d.0/02:00.1", bypass, "00:90:0b:00:00:06");
        machine.add_pci_nic("eth4", "00:1e.0/03:00.0", bypass, "00:90:0b:00:00:07");
        velm::test::place_in_sysfs(
            machine, velm::test::EntryForm::v3,
            velm::test::smbios_table({velm::test::system_slot("Slot 1", 0x00, 0x1c, 0),
                                      velm::test::system_slot(kIsolate, 0x00, 0x1d, 0),
                                      velm::test::system_slot(kUtf8 + "3", 0x00, 0x1e, 0),
                                      velm::test::end_of_table()}));
    }

    velm::test::CommandResult run(std::vector<std::string> args) {
        return velm::test::run_velm(machine.root(), args, machine.path("work"));
    }

    FakeMachine machine;
};

// The steering bytes of `text` as it reaches a terminal: "" when none.
std::string raw_steering(const std::string &text) {
    for (const std::string &raw : {std::string("\x9b"), std::string("\xc2\x85"), std::string("\xe2\x80\xae"),
                                   std::string("\xe2\x81\xa6")}) {
        size_t at = text.find(raw);
        if (at != std::string::npos) return "offset " + std::to_string(at);
    }
    return raw_control_byte(text);
}

struct SteeringCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> out;  // texts the output holds
    std::vector<std::string> err;  // texts standard error holds
};

void PrintTo(const SteeringCase &c, std::ostream *os) { *os << c.name; }

class SteeringOutputs : public SteeringNames, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(SteeringOutputs, EscapeEveryByteOfASteeringCharacter) {
    velm::test::CommandResult r = run(GetParam().args);
    EXPECT_EQ(raw_steering(r.out), "") << r.out;
    EXPECT_EQ(raw_steering(r.err), "") << r.err;
    for (const std::string &text : GetParam().out) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    for (const std::string &text : GetParam().err) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteeringOutputs,
    ::testing::Values(
        SteeringCase{"all",
                     {"-a"},
                     {"c1\\x9b2J ", "lan\\xe2\\x80\\xae1 ", "n\\xc2\\x85x ", "Slot \\xe2\\x81\\xa62 ",
                      "Slot \xc3\xa9\xe2\x82\xac" "3 "},
                     {}},
        SteeringCase{"sysinfo", {"-sysinfo"}, {"Slot \\xe2\\x81\\xa62: RXM-Z317\n"}, {}},
        SteeringCase{"check", {"-check"}, {"Slot \\xe2\\x81\\xa62"}, {}},
        SteeringCase{"trace", {"-a", "-ML", "2"}, {"eth name: c1\\x9b2J\n"}, {}},
        SteeringCase{"ipbatch", {"-ipbatch"}, {"dev eth4 "}, {"c1\\x9b2J: ip -batch cannot name this interface"}},
        SteeringCase{"one_interface", {"-d", kOverride}, {"lan\\xe2\\x80\\xae1 "}, {}}),
    [](const ::testing::TestParamInfo<SteeringCase> &p) { return std::string(p.param.name); });

const std::string kRefused =
    "victim altname pwn: the kernel gives no interface this name (it contains whitespace); ";

TEST_F(SteeringNames, IpBatchWritesNoLineForANameWithBlanks) {
    velm::test::CommandResult r = run({"-ipbatch"});
    EXPECT_EQ(r.out.find("victim"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("link property add dev eth4 altname "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(kRefused + "no lines for it\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST_F(SteeringNames, LinkWritesNoFileForANameWithBlanks) {
    std::string dir = machine.path("network");
    velm::test::CommandResult r = run({"-link", dir});
    EXPECT_NE(r.err.find(kRefused + "no .link file\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("victim"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Wrote " + dir + "/10-velm-"), std::string::npos) << r.out;
    for (const std::string &name : velm::test::directory_entries(dir)) {
        EXPECT_EQ(velm::test::read_file(dir + "/" + name).find("victim"), std::string::npos) << name;
    }
    EXPECT_EQ(r.status, 0);
}

TEST_F(SteeringNames, UdevGivesNoPropertiesForANameWithBlanks) {
    velm::test::CommandResult r = run({"-udev", kBlanks});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kRefused + "no properties\n");
    EXPECT_EQ(r.status, 0);
    // Its neighbour in the slot keeps its properties.
    velm::test::CommandResult eth4 = run({"-udev", "eth4"});
    EXPECT_NE(eth4.out.find("VELM_NAME="), std::string::npos) << eth4.out;
}

}  // namespace
