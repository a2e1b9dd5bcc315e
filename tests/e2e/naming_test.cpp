// Naming interfaces after the front panel: velm -udev, -link and -ipbatch
// as a user (or udev) runs them, over the sample appliance and machines
// made for the naming rules. What udev, systemd and ip make of the output
// is tested against the tools themselves (tests/system).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace fs = std::filesystem;

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;
using velm::test::SlotRecord;

// Closes standard output after the summary line of a run that wrote or removed a file; a run that
// did neither ends at the summary. ETH is printed literally, for the user to replace with an
// interface name.
constexpr const char *kNextSteps =
    "Next steps: the initramfs carries .link files, so run\n"
    "    update-initramfs -u\n"
    "then reboot, or apply the files now to each port with its link down:\n"
    "    ip link set dev ETH down && udevadm trigger --action=add /sys/class/net/ETH\n";
// The first two lines of a .link file written by velm. The tests also plant files that begin with
// it: together with the name form 10-velm-*.link it is what lets a later run treat a file as its
// own and remove it. The scheme number is part of the text, so another scheme would change the
// expected files.
constexpr const char *kHeader =
    "# Written by velm -link; velm -link rewrites or removes this file.\n# Naming scheme: 1\n";

// The files of a directory, by name, in name order.
std::vector<std::string> files_in(const std::string &dir) {
    // The list takes in whatever entry the directory holds, symbolic links included, so comparing
    // it with a full list also catches an unexpected extra file. A missing directory throws
    // instead of giving an empty list.
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // The order of directory_iterator is unspecified. The sort compares bytes, so capitals come
    // first: 10-velm-MGMT.link precedes 10-velm-lan1.link, and the expected lists have to follow
    // that order.
    std::sort(names.begin(), names.end());
    return names;
}

// The sample appliance: onboard LAN1 (eth0, I210_CO) and LAN2 (eth1, no
// model), a bypass module in Slot 1 (eth2, eth3), eth4 in no slot, the USB
// adapter eth5 on port 1 of bus 2, the platform device eth6, the VLAN
// eth0.100.
class Naming : public velm::test::ApplianceFixture {
protected:
    // With a platform configuration file of these lines.
    CommandResult run_configured(std::vector<std::string> args, const std::string &config) {
        // The file is written before the run and its path added after the caller's options. args
        // is a copy, so the caller's vector is unchanged.
        machine.write_file("velm.cfg", config);
        args.push_back("-config");
        args.push_back(machine.path("velm.cfg"));
        return run(args);
    }

    // Makes the directory inside the fake machine and returns the path velm is given. Tests that
    // plant files there name them relative to the machine, as network/..., and read them back
    // through this path.
    std::string link_dir() {
        machine.make_dir("network");
        return machine.path("network");
    }
};

// --- -udev ------------------------------------------------------------------

struct UdevCase {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // letters, digits and underscores.
    const char *name;
    const char *eth_name;
    std::string config;  // empty: none
    std::string out;
    std::string err;
    int status;
};

// GoogleTest finds this overload through the namespace of UdevCase, so it has to stay beside the
// type. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const UdevCase &c, std::ostream *os) { *os << c.name; }

// Naming already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base and make the class ambiguous.
class UdevProperties : public Naming, public ::testing::WithParamInterface<UdevCase> {};

// Both streams are compared whole, so a key velm does not know has to be absent, not empty: eth4,
// in no slot, gives its PCI location and the scheme and nothing else. The VLAN prints nothing and
// still succeeds, while an unknown interface fails with 153, which is the 0x99 of its message.
TEST_P(UdevProperties, PrintsTheKnownKeysOnly) {
    const UdevCase &c = GetParam();
    std::vector<std::string> args{"-udev", c.eth_name};
    CommandResult r = c.config.empty() ? run(args) : run_configured(args, c.config);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// What the appliance's configuration file makes velm say while opening:
// its first entry's feature disagrees with the catalogue.
const std::string kMismatchWarning =
    "CFG file feature (POE) is not matched with Orvane default feature. Slot Name (Slot 1) CFG file line: 2\n"
    "If you want to overwrite please add -F command!\n";

// The leading 6 is the PCI function of the port: LAN2 is eth1 at 00:1f.6. The entry gives that
// port the panel name MGMT and the feature NCSI, so VELM_PANEL_DEFAULT turns to 0 and the slot
// name lan2 moves to the alternative names.
const std::string kMgmtConfig = "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/MGMT/NCSI\"\n";

// A value with characters outside the plain set is given twice: with underscores in their place,
// and under the key with _ENC, where they are written as hex escapes. "Slot 1" becomes Slot_1 and
// Slot\x201, which reads as \x20 followed by the digit 1; N/A becomes N_A and N\x2fA. A value that
// needs no change, such as NCSI, has no _ENC key. A bare panel number such as 1 is not offered as
// an alternative name, whereas LAN1 is.
INSTANTIATE_TEST_SUITE_P(
    Ports, UdevProperties,
    ::testing::Values(
        UdevCase{"onboard_default_name", "eth0", "",
                 "VELM_PANEL=LAN1\nVELM_PANEL_DEFAULT=1\nVELM_SLOT=LAN1\nVELM_SLOT_TYPE=41\nVELM_MODULE=I210_CO\n"
                 "VELM_FEATURE=N_A\nVELM_FEATURE_ENC=N\\x2fA\nVELM_PCI_SLOT_NAME=0000:00:19.0\nVELM_NAME=lan1\n"
                 "VELM_ALTNAMES=LAN1\nVELM_NAMING_SCHEME=1\n",
                 "", 0},
        UdevCase{"onboard_configured_name", "eth1", kMgmtConfig,
                 "VELM_PANEL=MGMT\nVELM_PANEL_DEFAULT=0\nVELM_SLOT=LAN2\nVELM_SLOT_TYPE=41\nVELM_MODULE=Onboard\n"
                 "VELM_FEATURE=NCSI\nVELM_PCI_SLOT_NAME=0000:00:1f.6\nVELM_NAME=MGMT\nVELM_ALTNAMES=lan2\nVELM_NAMING_SCHEME=1\n",
                 "", 0},
        UdevCase{"module_port", "eth2", "",
                 "VELM_PANEL=1\nVELM_PANEL_DEFAULT=1\nVELM_SLOT=Slot_1\nVELM_SLOT_ENC=Slot\\x201\nVELM_SLOT_TYPE=9\n"
                 "VELM_MODULE=RXM-Z317\nVELM_FEATURE=A_BYPASS-C\nVELM_BYPASS_SEGMENT=4\nVELM_BYPASS_CONTROL=1\n"
                 "VELM_PCI_SLOT_NAME=0000:01:00.0\nVELM_NAME=slot1p1\nVELM_NAMING_SCHEME=1\n",
                 "", 0},
        UdevCase{"second_port_of_the_module", "eth3", "",
                 "VELM_PANEL=2\nVELM_PANEL_DEFAULT=1\nVELM_SLOT=Slot_1\nVELM_SLOT_ENC=Slot\\x201\nVELM_SLOT_TYPE=9\n"
                 "VELM_MODULE=RXM-Z317\nVELM_FEATURE=A_BYPASS\nVELM_BYPASS_SEGMENT=4\nVELM_BYPASS_CONTROL=0\n"
                 "VELM_PCI_SLOT_NAME=0000:01:00.1\nVELM_NAME=slot1p2\nVELM_NAMING_SCHEME=1\n",
                 "", 0},
        // The panel name has a space and quotes: the port keeps its
        // slot-and-port name, and standard error says why.
        UdevCase{"unusable_panel_name", "eth3", velm::test::appliance_config(),
                 "VELM_PANEL=WAN__2_\nVELM_PANEL_ENC=WAN\\x20\\x222\\x22\nVELM_PANEL_DEFAULT=0\nVELM_SLOT=Slot_1\n"
                 "VELM_SLOT_ENC=Slot\\x201\nVELM_SLOT_TYPE=9\nVELM_MODULE=RXM-Z317\nVELM_FEATURE=A_BYPASS\n"
                 "VELM_BYPASS_SEGMENT=4\nVELM_BYPASS_CONTROL=0\nVELM_PCI_SLOT_NAME=0000:01:00.1\nVELM_NAME=slot1p2\n"
                 "VELM_NAMING_SCHEME=1\n",
                 kMismatchWarning +
                     "eth3: the panel name \"WAN \"2\"\" cannot name an interface: it contains whitespace; named "
                     "slot1p2 instead\n",
                 0},
        UdevCase{"no_slot_record", "eth4", "", "VELM_PCI_SLOT_NAME=0000:5e:00.3\nVELM_NAMING_SCHEME=1\n", "", 0},
        UdevCase{"usb_adapter", "eth5", "", "VELM_NAME=usbp1\nVELM_NAMING_SCHEME=1\n", "", 0},
        UdevCase{"no_pci_location", "eth6", "", "VELM_NAMING_SCHEME=1\n", "", 0},
        UdevCase{"virtual_interface", "eth0.100", "", "", "", 0},
        UdevCase{"unknown_interface", "eth9", "", "",
                 "Error: VELM_ERR_NIC_NOT_EXIST (0x99)\nvelm: no interface \"eth9\" (velm -a lists them)\n", 153}),
    [](const ::testing::TestParamInfo<UdevCase> &p) { return std::string(p.param.name); });

// Whatever the message level, standard output holds the properties alone.
TEST_F(Naming, UdevSendsTheLibrarysLinesToStandardError) {
    // udev imports a program's standard output as KEY=value lines, so a log line there would mix
    // with the properties. Level 2 makes the library talk, and the test checks that one of its
    // lines did arrive on standard error, so the clean output is not just a silent run.
    CommandResult r = run({"-udev", "eth5", "-ML", "2"});
    EXPECT_EQ(r.out, "VELM_NAME=usbp1\nVELM_NAMING_SCHEME=1\n");
    EXPECT_NE(r.err.find("Get all eth device under /sys/class/net\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// --- -link ------------------------------------------------------------------

TEST_F(Naming, LinkWritesOneFilePerPciOrUsbPortWithAName) {
    // Without -rename a port's velm name goes into AlternativeName= and the usual naming policy
    // still picks the main name. eth4 and eth6 have no name and are reported on standard error,
    // yet the run succeeds.
    std::string dir = link_dir();
    CommandResult r = run({"-link", dir});
    // In the order of -a: by PCI location, the USB controller at 00:14.0 first.
    EXPECT_EQ(r.out, "Wrote " + dir + "/10-velm-usbp1.link for eth5\n" + "Wrote " + dir +
                         "/10-velm-lan1.link for eth0\n" + "Wrote " + dir + "/10-velm-lan2.link for eth1\n" +
                         "Wrote " + dir + "/10-velm-slot1p1.link for eth2\n" + "Wrote " + dir +
                         "/10-velm-slot1p2.link for eth3\n" + dir +
                         ": 5 .link files written, 0 removed, 0 other files left alone\n" + kNextSteps);
    EXPECT_EQ(r.err,
              "eth4: no .link file: velm has no name for it\n"
              "eth6: no .link file: velm has no name for it\n");
    EXPECT_EQ(r.status, 0);
    // systemd applies just the first .link file that matches a device, so this one has to repeat
    // the naming and MAC address policies that a later default file would have supplied. lan1 and
    // LAN1 can both be listed because interface names are case-sensitive.
    EXPECT_EQ(velm::test::read_file(dir + "/10-velm-lan1.link"),
              std::string(kHeader) +
                  "# Port: default panel name \"LAN1\", slot \"LAN1\", module \"I210_CO\"\n"
                  "[Match]\n"
                  "Path=pci-0000:00:19.0\n"
                  "\n"
                  "[Link]\n"
                  "NamePolicy=keep kernel database onboard slot path\n"
                  "AlternativeNamesPolicy=database onboard slot path\n"
                  "AlternativeName=lan1\n"
                  "AlternativeName=LAN1\n"
                  "MACAddressPolicy=persistent\n");
    // For USB the match is the adapter's ID_PATH: controller 00:14.0, then port 1, configuration
    // 1, interface 0. The 0 before the port stands in the place of the bus number, although the
    // adapter sits on bus 2. With no slot record there is no panel, slot or module for the comment
    // line.
    EXPECT_EQ(velm::test::read_file(dir + "/10-velm-usbp1.link"),
              std::string(kHeader) +
                  "# Port: USB adapter\n"
                  "[Match]\n"
                  "Path=pci-0000:00:14.0-usb-0:1:1.0\n"
                  "\n"
                  "[Link]\n"
                  "NamePolicy=keep kernel database onboard slot path\n"
                  "AlternativeNamesPolicy=database onboard slot path\n"
                  "AlternativeName=usbp1\n"
                  "MACAddressPolicy=persistent\n");
}

// With -rename the file has Name= and no NamePolicy= line, since systemd would let a policy that
// yields a name win over Name=. The slot name lan2 is kept as an alternative, so it still finds
// the port.
TEST_F(Naming, LinkRenameNamesThePortsAndKeepsTheOtherNamesAsAlternatives) {
    std::string dir = link_dir();
    CommandResult r = run_configured({"-link", dir, "-rename"}, kMgmtConfig);
    EXPECT_EQ(r.status, 0) << r.err;
    // The file is named after the port's chosen name: LAN2 gives 10-velm-MGMT.link here and
    // 10-velm-lan2.link when no panel name is configured.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"10-velm-MGMT.link", "10-velm-lan1.link",
                                                       "10-velm-slot1p1.link", "10-velm-slot1p2.link",
                                                       "10-velm-usbp1.link"}));
    EXPECT_EQ(velm::test::read_file(dir + "/10-velm-MGMT.link"),
              std::string(kHeader) +
                  "# Port: panel \"MGMT\", slot \"LAN2\", module \"Onboard\"\n"
                  "[Match]\n"
                  "Path=pci-0000:00:1f.6\n"
                  "\n"
                  "[Link]\n"
                  "Name=MGMT\n"
                  "AlternativeNamesPolicy=database onboard slot path\n"
                  "AlternativeName=lan2\n"
                  "MACAddressPolicy=persistent\n");
}

// Every port whose configured panel name cannot be its name is listed with
// the rule it breaks; nothing is written, nothing earlier is touched.
struct RefusalCase {
    const char *name;
    std::string config;
    // What standard error holds before the closing line "No .link file written.", which the test
    // adds itself.
    std::string err;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class LinkRenameRefusal : public Naming, public ::testing::WithParamInterface<RefusalCase> {};

// A refused name stops the whole run, including ports whose names are fine. The exit status 129 is
// the 0x81 of the error line.
TEST_P(LinkRenameRefusal, WritesNothing) {
    std::string dir = link_dir();
    // The planted file has velm's header and matches a device this machine lacks, so a successful
    // run would remove it as stale. That it survives unchanged shows that the names are checked
    // before the directory is touched.
    std::string earlier = std::string(kHeader) + "[Match]\nPath=pci-0000:09:00.0\n";
    machine.write_file("network/10-velm-old.link", earlier);
    CommandResult r = run_configured({"-link", dir, "-rename"}, GetParam().config);
    EXPECT_EQ(r.out, "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n");
    EXPECT_EQ(r.err, GetParam().err + "No .link file written.\n");
    EXPECT_EQ(r.status, 129);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"10-velm-old.link"});
    EXPECT_EQ(velm::test::read_file(dir + "/10-velm-old.link"), earlier);
}

// One rule is reported per port, and a shared name is reported from both sides. The literal "\xff"
// "B" is split because a hex escape takes in all hex digits that follow, and B is one; the n after
// \xa4 is not. In the messages bytes from 0x80 up appear as they are, but the escape byte 0x1b is
// written out as \x1b, so a configured name cannot steer the terminal.
INSTANTIATE_TEST_SUITE_P(
    PanelNames, LinkRenameRefusal,
    ::testing::Values(
        RefusalCase{"space_and_quotes", velm::test::appliance_config(),
                    kMismatchWarning + "eth3: the panel name \"WAN \"2\"\" cannot name an interface: it contains whitespace\n"},
        RefusalCase{"shared",
                    "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/HA/NA\"\n"
                    "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/HA/NCSI\"\n",
                    "eth0: the panel name \"HA\" is also the panel name of eth1\n"
                    "eth1: the panel name \"HA\" is also the panel name of eth0\n"},
        RefusalCase{"utf8_and_0xff_bytes",
                    "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/W\xc3\xa4n/NA\"\n"
                    "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/A\xff" "B/NCSI\"\n",
                    "eth0: the panel name \"W\xc3\xa4n\" cannot name an interface: it contains a byte that is not "
                    "printable ASCII\n"
                    "eth1: the panel name \"A\xff" "B\" cannot name an interface: it contains a byte that is not "
                    "printable ASCII\n"},
        RefusalCase{"too_long_and_kernel_form",
                    "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/Uplink-To-Core-Switch/NA\"\n"
                    "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/eth7/NCSI\"\n",
                    "eth0: the panel name \"Uplink-To-Core-Switch\" cannot name an interface: it is longer than 15 "
                    "bytes\n"
                    "eth1: the panel name \"eth7\" cannot name an interface: it has the kernel's own form "
                    "eth<number>\n"},
        RefusalCase{"control_byte_escaped_in_the_message",
                    "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/LAN\x1b[2J/NA\"\n",
                    "eth0: the panel name \"LAN\\x1b[2J\" cannot name an interface: it contains a byte that is not "
                    "printable ASCII\n"}),
    [](const ::testing::TestParamInfo<RefusalCase> &p) { return std::string(p.param.name); });

// Without -rename the same names give way to the slot-and-port names, and a
// panel name that is a fine alternative name stays one.
TEST_F(Naming, LinkWithoutRenameFallsBackAndSaysSo) {
    // The two names fail in different ways. Uplink-To-Core-Switch has 21 bytes, over the 15 of an
    // interface name, but fits the longer limit of an alternative name. The other has a space and
    // non-ASCII bytes, so it cannot be either; the message names just the non-ASCII rule.
    std::string dir = link_dir();
    CommandResult r = run_configured({"-link", dir},
                                     "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/Uplink-To-Core-Switch/NA\"\n"
                                     "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/W\xc3\xa4n 1/NCSI\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "eth0: the panel name \"Uplink-To-Core-Switch\" cannot name an interface: it is longer than 15 bytes; "
              "named lan1 instead\n"
              "eth1: the panel name \"W\xc3\xa4n 1\" cannot name an interface: it contains a byte that is not "
              "printable ASCII; named lan2 instead\n"
              "eth4: no .link file: velm has no name for it\n"
              "eth6: no .link file: velm has no name for it\n");
    std::string lan1 = velm::test::read_file(dir + "/10-velm-lan1.link");
    EXPECT_NE(lan1.find("AlternativeName=lan1\nAlternativeName=Uplink-To-Core-Switch\n"), std::string::npos) << lan1;
    std::string lan2 = velm::test::read_file(dir + "/10-velm-lan2.link");
    // The comment line in the file still shows the panel name as configured, though it is unusable
    // as a name.
    EXPECT_NE(lan2.find("# Port: panel \"W\xc3\xa4n 1\", slot \"LAN2\", module \"Onboard\"\n"), std::string::npos);
    // Searching for lan2 with MACAddressPolicy directly after it proves that no further
    // AlternativeName= line follows.
    EXPECT_NE(lan2.find("AlternativeName=lan2\nMACAddressPolicy"), std::string::npos) << lan2;
}

// Earlier files of velm that no port produces go; files that are not
// velm's, or not plain files, stay; a second run changes nothing.
TEST_F(Naming, LinkRemovesOnlyItsOwnStaleFiles) {
    // Each planted file differs in one respect. 10-velm-gone.link has both velm's name form and
    // its header, so it is removed; 10-velm-mine.link lacks the header, and 20-other.link lacks
    // the name form.
    std::string dir = link_dir();
    machine.write_file("network/10-velm-gone.link", std::string(kHeader) + "[Match]\nPath=pci-0000:09:00.0\n");
    machine.write_file("network/10-velm-mine.link", "# my own\n[Match]\nPath=pci-0000:09:00.0\n");
    machine.write_file("network/20-other.link", kHeader);
    machine.write_file("elsewhere.link", kHeader);
    // The target begins with velm's header, so a check that followed the link would take it for a
    // stale file of velm's. It lies outside the directory, which is why it is not counted among
    // the files left alone.
    machine.make_symlink("network/10-velm-planted.link", "../elsewhere.link");
    CommandResult first = run({"-link", dir});
    EXPECT_NE(first.out.find("Removed " + dir + "/10-velm-gone.link: no port produces it any more\n"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"10-velm-lan1.link", "10-velm-lan2.link",
                                                       "10-velm-mine.link", "10-velm-planted.link",
                                                       "10-velm-slot1p1.link", "10-velm-slot1p2.link",
                                                       "10-velm-usbp1.link", "20-other.link"}));
    // The link, the file without velm's first line and the other file stay.
    EXPECT_NE(first.out.find(dir + ": 5 .link files written, 1 removed, 3 other files left alone\n" + kNextSteps),
              std::string::npos)
        << first.out;
    std::string before = velm::test::read_file(dir + "/10-velm-slot1p1.link");
    // A repeated run counts its 5 files as written again although their content is the same. The
    // directory stays at 8 entries: those 5 and the 3 left alone.
    CommandResult second = run({"-link", dir});
    EXPECT_EQ(second.out.find("Removed"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find(dir + ": 5 .link files written, 0 removed, 3 other files left alone\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(velm::test::read_file(dir + "/10-velm-slot1p1.link"), before);
    EXPECT_EQ(files_in(dir).size(), 8u);
}

// Ports that all share their device get no file: nothing is written, so
// there is no next step to take, unless a stale file went.
TEST(LinkFiles, WithNothingWrittenOrRemovedGivesNoNextSteps) {
    FakeMachine machine;
    // The returned device is given to a second interface below, so eth8 and eth9 have the same
    // path and one Path= line would match both.
    std::string device = machine.add_pci_nic("eth8", "00:01.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 1),
                                             "00:90:0b:00:00:08");
    machine.add_interface("eth9", device, "00:90:0b:00:00:09");
    // The slot record gives both ports a name. Without it the run would end with status 153 for
    // want of a named port, and the shared device would not be what is tested.
    velm::test::write_slot_override_file(machine, {SlotRecord{9, "Slot 1", "00:01.0"}}, "smbios.cfg");
    machine.make_dir("network");
    std::string dir = machine.path("network");
    std::vector<std::string> args{"-link", dir, "-smbios_cfg", machine.path("smbios.cfg")};
    CommandResult r = velm::test::run_velm(machine.root(), args);
    EXPECT_EQ(r.out, dir + ": 0 .link files written, 0 removed, 0 other files left alone\n");
    EXPECT_EQ(r.status, 0);

    // The same arguments are run again with a stale file in place: a removal alone is enough to
    // bring back the next steps.
    machine.write_file("network/10-velm-gone.link", std::string(kHeader) + "[Match]\nPath=pci-0000:09:00.0\n");
    r = velm::test::run_velm(machine.root(), args);
    EXPECT_EQ(r.out, "Removed " + dir + "/10-velm-gone.link: no port produces it any more\n" + dir +
                         ": 0 .link files written, 1 removed, 0 other files left alone\n" + kNextSteps);
    EXPECT_EQ(r.status, 0);
}

// No port has a name (as when the slot records cannot be read): one line
// says why, status 153, and the files of earlier runs stay as they are.
TEST(LinkFiles, WithoutANamedPortFailsAndKeepsTheOldFiles) {
    struct Case {
        const char *name;
        bool port;
        std::string err;
    };
    for (const Case &c : {Case{"port_in_no_slot", true,
                               "No .link file written: no port has a name, as no port sits in a slot record (velm "
                               "-check says why).\n"},
                          Case{"no_port", false, "No .link file written: velm found no port.\n"}}) {
        // A new machine for each case keeps the port and the planted file of one case out of the
        // next.
        FakeMachine machine;
        if (c.port) {
            machine.add_pci_nic("eth0", "00:01.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 1),
                                "00:90:0b:00:00:01");
        }
        machine.make_dir("network");
        // No port here is at 00:19.0, so by the usual rule this file would be stale. Keeping it
        // means that a boot with unreadable slot records does not throw away the names set up
        // earlier.
        machine.write_file("network/10-velm-lan1.link", std::string(kHeader) + "[Match]\nPath=pci-0000:00:19.0\n");
        std::string dir = machine.path("network");
        // No slot record file is passed, so the port of the first case has nothing to be named
        // after.
        CommandResult r = velm::test::run_velm(machine.root(), {"-link", dir});
        EXPECT_EQ(r.out, "Error: VELM_ERR_NIC_NOT_EXIST (0x99)\n") << c.name;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << r.err;
        EXPECT_EQ(r.status, 153) << c.name;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"10-velm-lan1.link"}) << c.name;
    }
}

// --- -ipbatch ---------------------------------------------------------------

TEST_F(Naming, IpBatchAddsTheNamesAndSetsTheAliases) {
    // The alias is panel, slot, module and feature, with the bypass segment after the feature. In
    // a batch file # starts a comment and quotes delimit a word, so both become underscores: HA#1
    // is written HA_1. The panel name HA#1 is not added as an altname either, leaving eth0 with
    // lan1. eth5 has no slot record, so it gets a name but no alias; eth4 and eth6 get no line at
    // all.
    CommandResult r = run_configured({"-ipbatch"}, velm::test::appliance_config() + "SLOT_NAME=\"LAN1\"\n"
                                                                                   "FUNCTION/NAME/FEATURE=\"0/HA#1/NA\"\n");
    EXPECT_EQ(r.out,
              "link property add dev eth5 altname usbp1\n"
              "link property add dev eth0 altname lan1\n"
              "link set dev eth0 alias \"HA_1 | LAN1 | I210_CO | N/A\"\n"
              "link property add dev eth1 altname MGMT\n"
              "link property add dev eth1 altname lan2\n"
              "link set dev eth1 alias \"MGMT | LAN2 | Onboard | NCSI\"\n"
              "link property add dev eth2 altname slot1p1\n"
              "link set dev eth2 alias \"1 | Slot 1 | RXM-Z317 | A_BYPASS-C seg 4\"\n"
              "link property add dev eth3 altname slot1p2\n"
              "link set dev eth3 alias \"WAN _2_ | Slot 1 | RXM-Z317 | A_BYPASS seg 4\"\n");
    EXPECT_EQ(r.status, 0);
}

// --- machines made for the rules --------------------------------------------

// Ports of one slot numbered in PCI order whatever their names; two
// interfaces on one PCI function told apart by dev_port, and left out of
// the .link files (their ID_PATH is one); designations that reduce to one
// name fall back to the PCI location.
class NamingRules : public ::testing::Test {
protected:
    // The slot file is written anew from slots on each call, so a test has to fill slots before it
    // calls run.
    CommandResult run(std::vector<std::string> args) {
        args.push_back("-smbios_cfg");
        args.push_back(velm::test::write_slot_override_file(machine, slots));
        return velm::test::run_velm(machine.root(), args);
    }

    FakeMachine machine;
    // Each record holds the SMBIOS type (41 for an onboard device, 9 for a slot), the designation
    // and the PCI location of the device or root port.
    std::vector<SlotRecord> slots;
};

TEST_F(NamingRules, SharedFunctionsAndCollidingDesignations) {
    PciFunctionSpec nic = PciFunctionSpec::nic(0x15b3, 0x1003, 0x15b3, 0x0050, "mlx4_core");
    std::string function = machine.add_pci_function("00:1c.0/01:00.0", nic);
    machine.add_interface("eth9", function, "00:02:c9:00:00:01");
    machine.add_interface("eth8", function, "00:02:c9:00:00:02");
    // The port number in the name is dev_port plus one: eth9 with 0 becomes slot1p1 and eth8 with
    // 1 becomes slot1p2. The default panel number counts in table order instead, so the alias of
    // eth8 starts with 1.
    machine.write_file("sys/class/net/eth9/dev_port", "0\n");
    machine.write_file("sys/class/net/eth8/dev_port", "1\n");
    machine.add_pci_nic("eth0", "00:1d.0/02:00.0", nic, "00:02:c9:00:00:03");
    machine.add_pci_nic("eth1", "00:1e.0/03:00.0", nic, "00:02:c9:00:00:04");
    // SLOT-2 and slot 2 both reduce to slot2. Neither port gets that name; both fall back to bus,
    // device and function, so 02:00.0 gives p2s0f0 and 03:00.0 gives p3s0f0.
    slots = {{9, "Slot 1", "00:1c.0"}, {9, "SLOT-2", "00:1d.0"}, {9, "slot 2", "00:1e.0"}};

    CommandResult ip = run({"-ipbatch"});
    // eth8 comes first in the table (by name), but is the function's second port.
    EXPECT_EQ(ip.out,
              "link property add dev eth8 altname slot1p2\n"
              "link set dev eth8 alias \"1 | Slot 1\"\n"
              "link property add dev eth9 altname slot1p1\n"
              "link set dev eth9 alias \"2 | Slot 1\"\n"
              "link property add dev eth0 altname p2s0f0\n"
              "link set dev eth0 alias \"1 | SLOT-2\"\n"
              "link property add dev eth1 altname p3s0f0\n"
              "link set dev eth1 alias \"1 | slot 2\"\n");
    machine.make_dir("network");
    // The two ports of the shared function do have names, but a .link file matching their device
    // could not tell them apart, so both are left out with a message.
    CommandResult link = run({"-link", machine.path("network")});
    EXPECT_EQ(link.err,
              "eth8: no .link file: 2 interfaces share its device 0000:01:00.0\n"
              "eth9: no .link file: 2 interfaces share its device 0000:01:00.0\n");
    EXPECT_EQ(files_in(machine.path("network")),
              (std::vector<std::string>{"10-velm-p2s0f0.link", "10-velm-p3s0f0.link"}));
}

// A panel name that is another port's slot-and-port name wins it: the other
// port falls back to its location, and no name is given twice.
TEST_F(NamingRules, ConfiguredNamesTakePrecedenceOverSlotAndPortNames) {
    PciFunctionSpec nic = PciFunctionSpec::nic(0x8086, 0x1533, 0x8086, 0);
    machine.add_pci_nic("eth0", "00:19.0", nic, "00:90:0b:00:00:01");
    machine.add_pci_nic("eth1", "00:1f.6", nic, "00:90:0b:00:00:02");
    slots = {{41, "LAN1", "00:19.0"}, {41, "LAN2", "00:1f.6"}};
    // The panel name of eth1 is exactly the name that eth0 would get from its slot LAN1. eth0
    // falls back to its location in decimal, 00:19.0 giving p0s25f0 since 0x19 is 25, and keeps
    // LAN1, which differs from lan1 by case.
    machine.write_file("velm.cfg", "SLOT_NAME=\"LAN2\"\nFUNCTION/NAME/FEATURE=\"6/lan1/NA\"\n");
    CommandResult r = run({"-ipbatch", "-config", machine.path("velm.cfg")});
    EXPECT_EQ(r.out,
              "link property add dev eth0 altname p0s25f0\n"
              "link property add dev eth0 altname LAN1\n"
              "link set dev eth0 alias \"LAN1 | LAN1 | Onboard\"\n"
              "link property add dev eth1 altname lan1\n"
              "link property add dev eth1 altname lan2\n"
              "link set dev eth1 alias \"lan1 | LAN2 | Onboard | N/A\"\n");
}

// An RXM-Z331 counts its ports down from 4, as its default panel names do.
TEST_F(NamingRules, ModulesCountedDownAreNamedAsTheirPanel) {
    // With four functions the port number is 4 minus the function: eth0 on function 0 is port 4
    // and eth3 on function 3 is port 1. Both ends are checked, and for eth0 the panel number as
    // well, so that the name agrees with the number on the panel.
    for (int f = 0; f < 4; ++f) {
        machine.add_pci_nic("eth" + std::to_string(f), "00:1c.0/01:00." + std::to_string(f),
                            PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x002F, "igb"),
                            "00:90:0b:00:01:0" + std::to_string(f));
    }
    slots = {{9, "Slot 1", "00:1c.0"}};
    CommandResult r = run({"-udev", "eth0"});
    EXPECT_NE(r.out.find("VELM_PANEL=4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VELM_NAME=slot1p4\n"), std::string::npos) << r.out;
    EXPECT_NE(run({"-udev", "eth3"}).out.find("VELM_NAME=slot1p1\n"), std::string::npos);
}

}  // namespace
