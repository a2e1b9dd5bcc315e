// velm -json: one JSON document on standard output, read back with
// Python's parser, over every machine of the end-to-end tests.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/file_text.h"
#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/json_check.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::expected_file;

using velm::test::CommandResult;
using velm::test::IsJsonReport;
using velm::test::kReportHeader;
using velm::test::kReportLegend;
using velm::test::SampleRun;

// The rows of a port report: what stands between its header and its legend.
std::string report_rows(const std::string &out) {
    size_t start = out.find(kReportHeader);
    size_t end = out.rfind(kReportLegend);
    if (start == std::string::npos || end == std::string::npos || end < start) return "(no report in)\n" + out;
    start += kReportHeader.size();
    return out.substr(start, end - start);
}

// What -a printed before its header: the library's lines while opening.
std::string before_header(const std::string &out) { return out.substr(0, out.find(kReportHeader)); }

std::string from_counts(const std::string &sysinfo) {
    size_t start = sysinfo.find("Onboard_cnt: ");
    return start == std::string::npos ? "(no counts in)\n" + sysinfo : sysinfo.substr(start);
}

class EveryMachine : public ::testing::TestWithParam<SampleRun> {
protected:
    EveryMachine() {
        options = GetParam().build(machine);
        if (!GetParam().cwd.empty()) cwd = machine.path(GetParam().cwd);
    }

    CommandResult run(const std::string &operation) {
        std::vector<std::string> args{operation};
        args.insert(args.end(), options.begin(), options.end());
        return velm::test::run_velm(machine.root(), args, cwd);
    }

    velm::test::FakeMachine machine;
    std::vector<std::string> options;
    std::string cwd;
};

// The document parses, fits the schema, and says what the terminal reports
// say: the rows of -a and the lines of -sysinfo and -check rebuilt from it
// are theirs.
TEST_P(EveryMachine, IsOneDocumentThatAgreesWithTheTerminalReports) {
    CommandResult json = run("-json");
    ASSERT_EQ(json.status, 0) << json.out;
    ASSERT_TRUE(IsJsonReport(json.out));

    CommandResult all = run("-a");
    EXPECT_EQ(velm::test::parse_json(json.out, "rows").out, report_rows(all.out));
    CommandResult sysinfo = run("-sysinfo");
    EXPECT_EQ(velm::test::parse_json(json.out, "sysinfo").out, from_counts(sysinfo.out));
    CommandResult check = run("-check");
    EXPECT_EQ(velm::test::parse_json(json.out, "findings").out, check.out);
    // The library's own lines, which -a prints before its header, went to
    // standard error, leaving standard output to the document; the
    // command's own lines there are those of -a.
    EXPECT_EQ(json.err, before_header(all.out) + all.err);
}

INSTANTIATE_TEST_SUITE_P(SampleRuns, EveryMachine, ::testing::ValuesIn(velm::test::sample_runs()),
                         [](const ::testing::TestParamInfo<SampleRun> &p) { return p.param.name; });

// The expected documents are written for the module vendor 0x1D5A (7514).
std::string with_module_vendor_number(std::string text) {
    const std::string written = "\"subsystem_vendor_id\": 7514,";
    const std::string configured = "\"subsystem_vendor_id\": " + std::to_string(MODULE_VENDOR_ID) + ",";
    for (size_t at = text.find(written); at != std::string::npos; at = text.find(written, at + configured.size())) {
        text.replace(at, written.size(), configured);
    }
    return text;
}

class ApplianceJson : public velm::test::ApplianceFixture {
protected:
    CommandResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "-json");
        return ApplianceFixture::run(args);
    }
};

// The whole document, as a script reads it.
TEST_F(ApplianceJson, PrintsTheDocumentedDocument) {
    CommandResult r = run({});
    EXPECT_EQ(r.out, with_module_vendor_number(expected_file("appliance.json")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Not listed, and still a list: a script iterates it without a test for null.
TEST_F(ApplianceJson, NovlanLeavesTheVirtualInterfacesEmpty) {
    std::map<std::string, std::string> doc = velm::test::json_leaves(run({"-novlan"}).out);
    EXPECT_EQ(doc["virtual_interfaces"], "list 0");
    EXPECT_EQ(doc["ports"], "list 7");
}

// Whatever the message level, standard output holds the document alone.
TEST_F(ApplianceJson, LibraryMessagesGoToStandardError) {
    CommandResult debug = run({"-ML", "2"});
    EXPECT_TRUE(IsJsonReport(debug.out));
    EXPECT_NE(debug.err.find("Get all eth device under /sys/class/net\n"), std::string::npos);
    EXPECT_NE(debug.err.find("slot name:           type root port:"), std::string::npos);
    EXPECT_NE(debug.err.find("Get all virtual eth device under /sys/class/net\n"), std::string::npos);
    EXPECT_EQ(debug.status, 0);

    CommandResult level = run({"-ML", "7"});
    EXPECT_TRUE(IsJsonReport(level.out));
    EXPECT_EQ(level.err, "Error: Parameter msg_level out of range.\n"
                         "velm: -ML 7 is out of range (0 to 2): message level 1 used\n");
    EXPECT_EQ(level.status, 0);
}

// A configured panel name holding quotes, and a configured feature that the
// catalogue contradicts: the port keeps its own and is marked, and the
// warning goes to standard error.
TEST(ConfiguredApplianceJson, ShowsConfiguredNamesAndTheMismatch) {
    velm::test::FakeMachine machine;
    velm::test::build_appliance(machine);
    machine.write_file("velm.cfg", velm::test::appliance_config());
    std::string slots = velm::test::write_slot_override_file(machine, velm::test::appliance_slots());
    CommandResult r =
        velm::test::run_velm(machine.root(), {"-json", "-config", machine.path("velm.cfg"), "-smbios_cfg", slots});
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::string> doc = velm::test::json_leaves(r.out);
    EXPECT_EQ(doc["ports[3].eth_name"], "str \"eth2\"");
    EXPECT_EQ(doc["ports[3].panel_name"], "str \"1\"");
    EXPECT_EQ(doc["ports[3].default_panel_name"], "bool true");
    EXPECT_EQ(doc["ports[3].feature"], "str \"A_BYPASS-C\"");
    EXPECT_EQ(doc["ports[3].feature_code"], "int 2");
    EXPECT_EQ(doc["ports[3].feature_mismatch"], "bool true");
    EXPECT_EQ(doc["ports[4].eth_name"], "str \"eth3\"");
    EXPECT_EQ(doc["ports[4].panel_name"], "str \"WAN \\\"2\\\"\"");
    EXPECT_EQ(doc["ports[4].default_panel_name"], "bool false");
    EXPECT_EQ(doc["ports[4].feature_mismatch"], "bool false");
    EXPECT_EQ(doc["ports[2].eth_name"], "str \"eth1\"");
    EXPECT_EQ(doc["ports[2].panel_name"], "str \"MGMT\"");
    EXPECT_EQ(doc["ports[2].feature"], "str \"NCSI\"");
    EXPECT_EQ(doc["ports[2].feature_code"], "int 16");
    EXPECT_NE(r.err.find("CFG file feature (POE) is not matched with Orvane default feature."), std::string::npos);
}

// Names come from sysfs, the slot override file and the configuration file
// and may hold any byte: quotes, backslashes and control characters come out
// escaped, bytes that are not UTF-8 as U+FFFD, valid UTF-8 as it is.
TEST(OddNamesJson, EscapesAndReplacesWhatIsNotText) {
    velm::test::FakeMachine machine;
    machine.add_loopback();
    auto nic = [&machine](const std::string &name, const char *chain, uint16_t subsystem_device, const char *mac) {
        machine.add_pci_nic(name, chain,
                            velm::test::PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, subsystem_device), mac);
    };
    nic("eth\xc3\xa9", "00:19.0", 0x301C, "00:90:0b:00:00:01");
    nic("eth\"1\\", "00:1c.0/01:00.0", 0x201A, "00:90:0b:00:00:02");
    nic("eth\xff\xfe", "00:1c.0/01:00.1", 0x201A, "00:90:0b:00:00:03");
    nic("eth\x01\x1f", "00:1d.0/02:00.0", 0x2016, "00:90:0b:00:00:04");
    machine.add_virtual_nic("br\x80\"\\\t", "\xc3\x28\x01\"");
    const std::string odd_slot = "Slot \"A\" \\ \x01\t\xc3\x28" "end";
    std::string slots = velm::test::write_slot_override_file(
        machine,
        {{41, "LAN\xe2\x82", "00:19.0"}, {9, odd_slot, "00:1c.0"}, {9, "Slot\x7f 2\xf0\x9f\x98\x80", "00:1d.0"}});
    machine.write_file("velm.cfg", "SLOT_NAME=\"" + odd_slot + "\"\nFUNCTION/NAME/FEATURE=\"1/P\xff\"2\\/A_BYPASS\"\n");

    CommandResult r =
        velm::test::run_velm(machine.root(), {"-json", "-config", machine.path("velm.cfg"), "-smbios_cfg", slots});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> doc = velm::test::json_leaves(r.out);
    std::map<std::string, std::string> expected = {
        {"ports", "list 4"},
        {"ports[0].eth_name", "str \"eth\\u00e9\""},
        {"ports[0].slot_name", "str \"LAN\\ufffd\""},
        {"ports[0].panel_name", "str \"LAN\\ufffd\""},
        {"ports[0].default_panel_name", "bool true"},
        {"ports[1].eth_name", "str \"eth\\\"1\\\\\""},
        {"ports[1].slot_name", "str \"Slot \\\"A\\\" \\\\ \\u0001\\t\\ufffd(end\""},
        {"ports[1].panel_name", "str \"1\""},
        {"ports[2].eth_name", "str \"eth\\ufffd\\ufffd\""},
        {"ports[2].panel_name", "str \"P\\ufffd\\\"2\\\\\""},
        {"ports[2].default_panel_name", "bool false"},
        {"ports[3].eth_name", "str \"eth\\u0001\\u001f\""},
        {"ports[3].slot_name", "str \"Slot\\u007f 2\\ud83d\\ude00\""},
        {"virtual_interfaces", "list 1"},
        {"virtual_interfaces[0].eth_name", "str \"br\\ufffd\\\"\\\\\\t\""},
        {"virtual_interfaces[0].mac_address", "str \"\\ufffd(\\u0001\\\"\""},
        {"system_info.onboard[0].slot_name", "str \"LAN\\ufffd\""},
        {"system_info.onboard[0].eth_name", "str \"eth\\u00e9\""},
        {"system_info.slots[0].slot_name", "str \"Slot \\\"A\\\" \\\\ \\u0001\\t\\ufffd(end\""},
        {"system_info.slots[1].slot_name", "str \"Slot\\u007f 2\\ud83d\\ude00\""},
    };
    for (const auto &[path, value] : expected) EXPECT_EQ(doc[path], value) << path;
}

// What -check lists is in the document too: the record with its handle and
// its designation as the firmware holds it, the ports, the file and line.
TEST(FindingsJson, CarryTheRecordThePortsAndTheLine) {
    velm::test::FakeMachine machine;
    machine.add_loopback();
    machine.add_pci_nic("eth0", "00:19.0",
                        velm::test::PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x301C, "igb"),
                        "00:90:0b:00:00:01");
    std::vector<velm::test::SmbiosStructure> records{
        velm::test::with_byte(velm::test::onboard_device("LAN\x01", 0x00, 0x19, 0), 2, 0x10),
        velm::test::with_byte(velm::test::system_slot("Slot 1", 0x00, 0x1c, 0), 2, 0x20),
        velm::test::end_of_table()};
    velm::test::write_diag_files(machine, velm::test::EntryForm::v3, velm::test::smbios_table(records), "ep.bin",
                                 "dmi.bin");
    machine.write_file("velm.cfg", "# slots\nSLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/WAN/POE\"\n");
    std::vector<std::string> options{"-diag", "ep.bin", "dmi.bin", "-config", "velm.cfg"};
    auto run = [&](const char *operation) {
        std::vector<std::string> args{operation};
        args.insert(args.end(), options.begin(), options.end());
        return velm::test::run_velm(machine.root(), args, machine.root());
    };

    CommandResult json = run("-json");
    EXPECT_EQ(json.status, 0);
    std::map<std::string, std::string> doc = velm::test::json_leaves(json.out);
    std::map<std::string, std::string> expected = {
        {"findings", "list 4"},
        {"findings[0].kind", "str \"entry-no-port\""},
        {"findings[0].severity", "str \"info\""},
        {"findings[0].record", "null"},
        {"findings[0].file", "str \"velm.cfg\""},
        {"findings[0].line", "int 3"},
        {"findings[1].kind", "str \"control-bytes\""},
        {"findings[1].severity", "str \"warning\""},
        {"findings[1].record", "object type source handle designation address"},
        {"findings[1].record.type", "int 41"},
        {"findings[1].record.source", "str \"smbios\""},
        {"findings[1].record.handle", "int 16"},
        {"findings[1].record.designation", "str \"LAN\\u0001\""},
        {"findings[1].record.address", "str \"0000:00:19.0\""},
        {"findings[1].ports", "list 0"},
        {"findings[1].file", "null"},
        {"findings[1].line", "null"},
        {"findings[1].message", "str \"the designation \\\"LAN\\\\x01\\\" holds control bytes\""},
        {"findings[2].kind", "str \"kernel-label\""},
        {"findings[3].kind", "str \"no-function\""},
        {"findings[3].record.handle", "int 32"},
    };
    for (const auto &[path, value] : expected) EXPECT_EQ(doc[path], value) << path;
    // Line for line what -check prints.
    CommandResult check = run("-check");
    EXPECT_EQ(velm::test::parse_json(json.out, "findings").out, check.out);
    EXPECT_EQ(check.status, 1);
}

// A failed open prints no document and nothing else on standard output:
// the library's message and the command's error line go to standard error.
TEST(JsonCommand, AFailedOpenPrintsNothingOnStandardOutput) {
    velm::test::FakeMachine machine;
    machine.remove("sys/class/net");
    CommandResult r = velm::test::run_velm(machine.root(), {"-json"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "/sys/class/net folder do not exist or can't access. Please check your environment\n"
                     "Error: VELM_ERR_OPEN_DIR (0x98)\n");
    EXPECT_EQ(r.status, 152);
}

}  // namespace
