// SR-IOV virtual functions: the appliance with a two-port module in Slot 2
// beside the bypass module of Slot 1, once without VFs and once with 8 VFs
// on each port of the module. Whatever velm prints of the physical ports is
// the same on both; the VFs come after them, named after their physical
// function.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/json_check.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;

// One single line with its newline, although written as two literals. Comparisons with a line from
// lines_of must therefore add the newline back.
constexpr const char *kVfLegend =
    "vfN after a panel name means SR-IOV virtual function N of the port with that panel name. It has no panel port, "
    "segment or morsk.cfg line of its own.\n";

// The newlines are dropped and a final one yields no extra empty entry, while blank lines inside
// the text are kept.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Undoes lines_of for text that ends in a newline; no lines give an empty text.
std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// The VFs' interface names: eth9 to eth24.
const std::set<std::string> &vf_names() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        // 16 names, eight for each of the two module ports: eth9 to eth16 belong to the first and
        // eth17 to eth24 to the second.
        for (int n = 9; n <= 24; ++n) all.insert("eth" + std::to_string(n));
        return all;
    }();
    return names;
}

// Compares the whole first word, so the row of eth2 is not taken for eth20. A line without a space
// is compared whole, and an empty line is no VF row.
bool is_vf_row(const std::string &line) { return vf_names().count(line.substr(0, line.find(' '))) != 0; }

// Holds two machines built alike except for the VFs. Tests run the same command on both and
// compare, after taking out what the VFs are allowed to add.
class VirtualFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        velm::test::build_sriov_machine(plain, false);
        velm::test::build_sriov_machine(with_vfs, true);
        plain_slots = velm::test::write_slot_override_file(plain, velm::test::appliance_slots());
        vf_slots = velm::test::write_slot_override_file(with_vfs, velm::test::appliance_slots());
    }

    // Picks the slot file by the address of the machine, so only the two members of this fixture
    // may be passed, not a copy. The slot file goes last, behind the options under test.
    CommandResult run(FakeMachine &machine, std::vector<std::string> args, const std::string &cwd = "") {
        args.push_back("-smbios_cfg");
        args.push_back(&machine == &plain ? plain_slots : vf_slots);
        return velm::test::run_velm(machine.root(), args, cwd);
    }

    // The report of the machine with VFs, its VF rows and their legend line taken out.
    static std::string without_vf_rows(const std::string &report) {
        std::vector<std::string> kept;
        for (const std::string &line : lines_of(report)) {
            // The legend has to go together with the rows, since the machine without VFs prints
            // neither.
            if (!is_vf_row(line) && line + "\n" != kVfLegend) kept.push_back(line);
        }
        return joined(kept);
    }

    FakeMachine plain;
    FakeMachine with_vfs;
    std::string plain_slots;
    std::string vf_slots;
};

// Every report of the physical ports is the report of the machine without VFs.
TEST_F(VirtualFunctions, LeaveEveryReportOfThePhysicalPortsAsItIs) {
    // Full listings, filters by interface, feature and location, and the reports that list no
    // ports by row. eth7 is a port that has VFs and eth2 one that has none.
    const std::vector<std::vector<std::string>> reports = {
        {"-a"}, {"-a", "-novlan"}, {"-a", "-sort_slotname"}, {"-d", "eth7"}, {"-d", "eth2"},
        {"-f", "A_BYPASS"}, {"-f", "N/A"}, {"-p", "02:00.1"}, {"-sysinfo"}, {"-check"}};
    for (const std::vector<std::string> &args : reports) {
        // Both runs get identical arguments; only standard output is filtered before comparing, so
        // an additional message on standard error or another exit status fails the test.
        CommandResult before = run(plain, args);
        CommandResult after = run(with_vfs, args);
        EXPECT_EQ(without_vf_rows(after.out), before.out) << args[0];
        EXPECT_EQ(after.status, before.status) << args[0];
        EXPECT_EQ(after.err, before.err) << args[0];
    }
    // Filters that name a physical port list no VF, nor their legend line.
    for (const std::vector<std::string> &args : reports) {
        if (args[0] == "-d" || args[0] == "-p" || args[0] == "-sysinfo" || args[0] == "-check") {
            // Compared unfiltered this time, as without_vf_rows would hide a VF row printed by
            // mistake. The index 1 % size is 1 for {"-d", "eth7"} and 0 for {"-sysinfo"}, so a
            // lone option is not read past its end.
            EXPECT_EQ(run(with_vfs, args).out, run(plain, args).out) << args[0] << " " << args[1 % args.size()];
        }
    }
}

TEST_F(VirtualFunctions, LeaveMorskCfgTheFileReportAndTheLinkFilesAsTheyAre) {
    // The directory becomes the working directory of the runs below, where morsk.cfg is written,
    // so it has to exist first.
    plain.make_dir("work");
    with_vfs.make_dir("work");
    CommandResult before = run(plain, {"-morsk.cfg"}, plain.path("work"));
    CommandResult after = run(with_vfs, {"-morsk.cfg"}, with_vfs.path("work"));
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(velm::test::read_file(with_vfs.path("work/morsk.cfg")), velm::test::read_file(plain.path("work/morsk.cfg")));

    run(plain, {"-o", plain.path("report.txt")});
    run(with_vfs, {"-o", with_vfs.path("report.txt")});
    EXPECT_EQ(without_vf_rows(velm::test::read_file(with_vfs.path("report.txt"))),
              velm::test::read_file(plain.path("report.txt")));

    for (const char *rename : {"", "-rename"}) {
        // The second round must not find the files of the first. Removing a directory that does
        // not exist yet is no error.
        plain.remove("network");
        with_vfs.remove("network");
        plain.make_dir("network");
        with_vfs.make_dir("network");
        std::vector<std::string> args = {"-link", ""};
        // The empty string stands for a run without the option and must not be passed on as an
        // argument.
        if (rename[0] != '\0') args.push_back(rename);
        // The slot for the directory is filled in anew for each machine, as the two have different
        // roots.
        args[1] = plain.path("network");
        CommandResult plain_link = run(plain, args);
        args[1] = with_vfs.path("network");
        CommandResult vf_link = run(with_vfs, args);
        std::vector<std::string> names = velm::test::directory_entries(plain.path("network"));
        // Comparing the names first catches files that exist only on the machine with VFs, which
        // the loop over the plain machine's names would not visit.
        EXPECT_EQ(velm::test::directory_entries(with_vfs.path("network")), names);
        for (const std::string &name : names) {
            EXPECT_EQ(velm::test::read_file(with_vfs.path("network/" + name)),
                      velm::test::read_file(plain.path("network/" + name)))
                << name;
        }
        // The VFs add just this notice, with 16 for two ports of eight VFs each.
        EXPECT_EQ(vf_link.err, plain_link.err + "16 virtual functions get no .link file: give -vfs for them\n");
    }
}

TEST_F(VirtualFunctions, LeaveThePhysicalPortsNamesAndPropertiesAsTheyAre) {
    for (const char *eth : {"eth0", "eth2", "eth3", "eth7", "eth8"}) {
        CommandResult before = run(plain, {"-udev", eth});
        CommandResult after = run(with_vfs, {"-udev", eth});
        EXPECT_EQ(after.out, before.out) << eth;
        EXPECT_EQ(after.err, before.err) << eth;
    }
    std::vector<std::string> batch;
    for (const std::string &line : lines_of(run(with_vfs, {"-ipbatch"}).out)) {
        bool about_vf = false;
        // The spaces on both sides make the interface name match as a whole word. What is left
        // must equal the plain machine's batch in order as well as content.
        for (const std::string &vf : vf_names()) about_vf = about_vf || line.find(" dev " + vf + " ") != std::string::npos;
        if (!about_vf) batch.push_back(line);
    }
    EXPECT_EQ(joined(batch), run(plain, {"-ipbatch"}).out);
}

// The JSON document's physical ports are those of the machine without VFs.
TEST_F(VirtualFunctions, LeaveTheJsonDocumentsPhysicalPortsAsTheyAre) {
    std::map<std::string, std::string> before = velm::test::json_leaves(run(plain, {"-json"}).out);
    std::map<std::string, std::string> after = velm::test::json_leaves(run(with_vfs, {"-json"}).out);
    // A list's own entry holds its length: nine physical ports, and 9 + 16 = 25 with the VFs.
    ASSERT_EQ(before["ports"], "list 9");
    ASSERT_EQ(after["ports"], "list 25");
    for (const auto &[path, value] : before) {
        // The list length is the one value that has to differ. The other paths can be compared
        // index by index because the VFs come after ports[8] and shift nothing.
        if (path == "ports") continue;
        // A path missing on the machine with VFs reads as an empty string through operator[], so
        // it fails the comparison.
        EXPECT_EQ(after[path], value) << path;
    }
}

TEST_F(VirtualFunctions, AreListedAfterThePhysicalPortsWithTheirPhysicalFunctionsSlotAndPanelName) {
    CommandResult r = run(with_vfs, {"-a"});
    std::vector<std::string> lines = lines_of(r.out);
    std::vector<std::string> vf_rows;
    // Starts past the end, so that the minimum below becomes the index of the first VF row.
    size_t first_vf = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!is_vf_row(lines[i])) continue;
        first_vf = std::min(first_vf, i);
        vf_rows.push_back(lines[i]);
    }
    // Fatal, since the checks below index into the rows and would read out of bounds with fewer.
    ASSERT_EQ(vf_rows.size(), 16u);
    // Rows 1 to 9 are the physical ports; the VLAN comes after the VFs.
    EXPECT_EQ(first_vf, 10u);
    // Index 0 is the header, 1 to 9 the physical ports and 10 to 25 the VFs, which puts the VLAN
    // at 26. The space at the end of the nine characters makes sure the name ends there.
    EXPECT_EQ(lines[first_vf + 16].substr(0, 9), "eth0.100 ");
    // The location follows from the physical function: 02:00.0 is 0x200, and 0x80 further is
    // 0x280, which reads as 02:10.0. The MAC address ends in the same two bytes.
    EXPECT_EQ(vf_rows[0],
              "eth9            02:10.0     8086 10ca 1d5a 2043  02:00:02:00:02:80  Slot 2                    1 vf0 (*)   "
              "                 N/A             N/A RXM-Z304 ");
    // Seven steps of 2 from 0x280 give 0x28e, that is 02:11.6.
    EXPECT_EQ(vf_rows[7],
              "eth16           02:11.6     8086 10ca 1d5a 2043  02:00:02:00:02:8e  Slot 2                    1 vf7 (*)   "
              "                 N/A             N/A RXM-Z304 ");
    // The ninth row starts the second port's VFs. They are grouped by physical function, not
    // sorted by location: 02:10.1 comes after 02:11.6.
    EXPECT_EQ(vf_rows[8],
              "eth17           02:10.1     8086 10ca 1d5a 2043  02:00:02:01:02:81  Slot 2                    2 vf0 (*)   "
              "                 N/A             N/A RXM-Z304 ");
    EXPECT_TRUE(r.out.ends_with(kVfLegend)) << r.out;
    // The feature filter that VFs pass shows them too, and the legend line.
    EXPECT_TRUE(run(with_vfs, {"-f", "N/A"}).out.ends_with(kVfLegend));
    // A VF has the feature N/A even when its module is listed, so this filter leaves no VF row to
    // explain.
    EXPECT_FALSE(run(with_vfs, {"-f", "A_BYPASS"}).out.ends_with(kVfLegend));
    // -d and -p find a VF by its own name and location.
    EXPECT_NE(run(with_vfs, {"-d", "eth20"}).out.find("02:10.7     8086 10ca"), std::string::npos);
    // The location may be given with its PCI domain although the table prints it without. eth21 is
    // VF 4 of 02:00.1: 0x281 + 4 * 2 = 0x289, or 02:11.1.
    EXPECT_NE(run(with_vfs, {"-p", "0000:02:11.1"}).out.find("eth21           02:11.1"), std::string::npos);
}

TEST_F(VirtualFunctions, CarryTheirPhysicalFunctionAndIndexInTheJsonDocument) {
    CommandResult r = run(with_vfs, {"-json"});
    ASSERT_TRUE(velm::test::IsJsonReport(r.out));
    std::map<std::string, std::string> doc = velm::test::json_leaves(r.out);
    // ports[5] and [6] are the module's physical functions, [9] on the VFs.
    EXPECT_EQ(doc["ports[5].eth_name"], "str \"eth7\"");
    // Both members are present on a physical port too, as null, so a reader can tell a VF by
    // physfn alone.
    EXPECT_EQ(doc["ports[5].physfn"], "null");
    EXPECT_EQ(doc["ports[5].vf_index"], "null");
    // The last physical port is eth6, so the list is not ordered by interface number.
    EXPECT_EQ(doc["ports[8].eth_name"], "str \"eth6\"");
    EXPECT_EQ(doc["ports[9].eth_name"], "str \"eth9\"");
    // physfn carries the PCI domain, unlike pci_address, which is the short form.
    EXPECT_EQ(doc["ports[9].physfn"], "str \"0000:02:00.0\"");
    EXPECT_EQ(doc["ports[9].vf_index"], "int 0");
    EXPECT_EQ(doc["ports[9].panel_name"], "str \"1 vf0\"");
    // The name is built from the default panel name 1 of the physical function, so it counts as a
    // default as well.
    EXPECT_EQ(doc["ports[9].default_panel_name"], "bool true");
    EXPECT_EQ(doc["ports[9].slot_name"], "str \"Slot 2\"");
    EXPECT_EQ(doc["ports[9].seg"], "null");
    EXPECT_EQ(doc["ports[9].id_path"], "str \"pci-0000:02:10.0\"");
    // The last entry is 9 + 2 * 8 - 1 = 24, VF 7 of the second port.
    EXPECT_EQ(doc["ports[24].eth_name"], "str \"eth24\"");
    EXPECT_EQ(doc["ports[24].physfn"], "str \"0000:02:00.1\"");
    EXPECT_EQ(doc["ports[24].vf_index"], "int 7");
    EXPECT_EQ(doc["ports[24].pci_address"], "str \"02:11.7\"");
    // The system information counts the physical ports alone.
    EXPECT_EQ(doc["system_info.onboard_count"], "int 2");
    EXPECT_EQ(doc["system_info.onboard"], "list 2");
}

TEST_F(VirtualFunctions, AreNamedAfterTheirPhysicalFunction) {
    // eth12 is VF 3 of the first port. The plain values have underscores for the space and the
    // slash; the _ENC values keep them recoverable as \x20 and \x2f.
    CommandResult r = run(with_vfs, {"-udev", "eth12"});
    EXPECT_EQ(r.out,
              "VELM_PANEL=1_vf3\nVELM_PANEL_ENC=1\\x20vf3\nVELM_PANEL_DEFAULT=1\nVELM_SLOT=Slot_2\n"
              "VELM_SLOT_ENC=Slot\\x202\nVELM_SLOT_TYPE=9\nVELM_MODULE=RXM-Z304\nVELM_FEATURE=N_A\n"
              "VELM_FEATURE_ENC=N\\x2fA\nVELM_PCI_SLOT_NAME=0000:02:10.6\nVELM_NAME=slot2p1v3\nVELM_VF=3\n"
              "VELM_PF_NAME=slot2p1\nVELM_NAMING_SCHEME=1\n");
    EXPECT_EQ(r.status, 0);

    // With a configured panel name the PF's alternative names carry the suffix as well.
    with_vfs.write_file("velm.cfg", "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"1/WAN2/NA\"\n");
    // eth18 is VF 1 of function 1, the one configured as WAN2. The suffix v1 goes on both the
    // configured name and the slot-based one, which moves to the alternative names.
    r = run(with_vfs, {"-udev", "eth18", "-config", with_vfs.path("velm.cfg")});
    EXPECT_NE(r.out.find("VELM_NAME=WAN2v1\nVELM_ALTNAMES=slot2p2v1\nVELM_VF=1\nVELM_PF_NAME=WAN2\n"), std::string::npos)
        << r.out;

    with_vfs.make_dir("network");
    // No -config here, so the names are slot-based again and the files are called slot2p1v0 to
    // slot2p2v7.
    r = run(with_vfs, {"-link", with_vfs.path("network"), "-vfs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(velm::test::read_file(with_vfs.path("network/10-velm-slot2p2v7.link")),
              "# Written by velm -link; velm -link rewrites or removes this file.\n"
              "# Naming scheme: 1\n"
              "# Port: default panel name \"2 vf7\", slot \"Slot 2\", module \"RXM-Z304\" virtual function 7 of "
              "0000:02:00.1\n"
              "[Match]\nPath=pci-0000:02:11.7\n\n[Link]\n"
              "NamePolicy=keep kernel database onboard slot path\n"
              "AlternativeNamesPolicy=database onboard slot path\n"
              "AlternativeName=slot2p2v7\n"
              "MACAddressPolicy=persistent\n");
    // lan1, lan2, slot1p1, slot1p2, usbp1, slot2p1, slot2p2 and the 16 VFs'.
    EXPECT_EQ(velm::test::directory_entries(with_vfs.path("network")).size(), 7u + 16u);
    // Without -vfs again, the VFs' files go.
    r = run(with_vfs, {"-link", with_vfs.path("network")});
    // A directory that already holds the VFs' files is needed for this: the run has to remove
    // those 16 and leave the seven of the physical ports.
    EXPECT_EQ(velm::test::directory_entries(with_vfs.path("network")).size(), 7u);
    EXPECT_NE(r.out.find("Removed " + with_vfs.path("network/10-velm-slot2p1v0.link")), std::string::npos);
}

// With a report such as -a the option is an error with a message and a nonzero status, not
// silently ignored.
TEST_F(VirtualFunctions, TheVfsOptionBelongsToLinkAlone) {
    CommandResult r = run(with_vfs, {"-a", "-vfs"});
    EXPECT_NE(r.out.find("-vfs should be used only after -link <directory>."), std::string::npos) << r.out;
    EXPECT_NE(r.status, 0);
}

}  // namespace

namespace {

// VFs on the bypass port eth2 (Slot 1), and two VFs of a function with no
// interface of its own (its driver unbound, or its interface moved away).
TEST(VirtualFunctionChecks, FindVfsOnABypassPortAndVfsWithoutTheirPhysicalFunction) {
    FakeMachine machine;
    velm::test::build_appliance(machine);
    // Has to describe the function that eth2 already has, because add_virtual_functions writes the
    // physical function's files again from this spec.
    velm::test::PciFunctionSpec bypass =
        velm::test::PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
    velm::test::SriovSpec i350{.vf_device = 0x1520, .offset = 0x180, .stride = 4, .total = 8, .driver = "igbvf"};
    machine.add_virtual_functions("00:1c.0/01:00.0", bypass, {"eth7", "eth8"}, i350);
    velm::test::PciFunctionSpec lone = velm::test::PciFunctionSpec::nic(0x8086, 0x10c9, 0x8086, 0xa03c, "igb");
    // Makes the PCI function without an interface, which is what leaves the VFs below without a
    // named physical port.
    machine.add_pci_function("00:1d.0/03:00.0", lone);
    machine.add_virtual_functions("00:1d.0/03:00.0", lone, {"eth9", "eth10"});
    std::string slots = velm::test::write_slot_override_file(machine, velm::test::appliance_slots());

    CommandResult r = velm::test::run_velm(machine.root(), {"-check", "-smbios_cfg", slots});
    // The bypass finding is an error and gives status 1.
    EXPECT_EQ(r.status, 1);
    // One finding for each physical function, placed at its first VF and giving the number of VFs,
    // instead of one finding per VF.
    EXPECT_NE(r.out.find("error   vf-on-bypass         port eth7 at 0000:02:10.0: 2 virtual function(s) on the "
                         "LAN-bypass port \"eth2\": bypass and SR-IOV do not combine, the VFs' traffic is not "
                         "bypassed; set the physical function's sriov_numvfs to 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("warning vf-without-pf        port eth9 at 0000:03:10.0: 2 virtual function(s) of the "
                         "physical function 0000:03:00.0, which has no network interface here"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("summary: 1 error, 2 warnings, 0 info\n"), std::string::npos) << r.out;

    // The bypass port keeps its segment; its VFs have none, and show its slot.
    CommandResult a = velm::test::run_velm(machine.root(), {"-a", "-smbios_cfg", slots});
    EXPECT_NE(a.out.find("eth2            01:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:03  Slot 1                    "
                         "1 (*)                        A_BYPASS-C      4   RXM-Z317 \n"),
              std::string::npos)
        << a.out;
    // i350 VFs: offset 0x180 and stride 4 from 01:00.0 put them on the next bus.
    EXPECT_NE(a.out.find("eth8            02:10.4     8086 1520 1d5a 201a  02:00:01:00:02:84  Slot 1                    "
                         "1 vf1 (*)                    N/A             N/A RXM-Z317 \n"),
              std::string::npos)
        << a.out;
    // The slot and panel name of a VF come from its physical function's port; with no such port
    // the row falls back to (!!) and N/A. 03:00.0 is 0x300, and 0x80 + 2 more is 0x382, or
    // 03:10.2.
    EXPECT_NE(a.out.find("eth10           03:10.2     8086 10ca 8086 a03c  02:00:03:00:03:82  (!!)                      "
                         "N/A                          N/A             N/A ID not found \n"),
              std::string::npos)
        << a.out;
    // No morsk.cfg line for a VF: the same two records as without them.
    machine.make_dir("work");
    velm::test::run_velm(machine.root(), {"-morsk.cfg", "-smbios_cfg", slots}, machine.path("work"));
    std::string morsk = velm::test::read_file(machine.path("work/morsk.cfg"));
    EXPECT_EQ(morsk.find("eth7"), std::string::npos) << morsk;
    // Shows that the file was really written with the bypass port in it; an empty file would pass
    // the check above.
    EXPECT_NE(morsk.find("eth2"), std::string::npos) << morsk;
}

}  // namespace
