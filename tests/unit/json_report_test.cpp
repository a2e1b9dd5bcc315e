// The JSON report's values for ports put into the table by hand: what is
// absent, the marks, the feature, the segment, the slot records; and that
// each port's row rebuilt from the document is the terminal's row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/json_check.h"
#include "harness/library_state.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "report/port_report.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// The constructor opens the library before a test adds its ports, because an open builds the
// machine anew and entries added earlier would be gone. The tests then edit the tables directly
// and print, with no scan in between, so the values in the document are the ones set by hand.
class JsonReport : public velm::test::MachineTest {
protected:
    // EXPECT and not ASSERT: gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    JsonReport() { EXPECT_EQ(velm_open(), VELM_OK); }

    // Appends a port with its IDs, address, names, slot and segment filled in, so a case states
    // just what differs. The result refers to the entry in the table, and a change made through it
    // is what the report prints.
    eth_device_entry &add(const char *name) {
        eth_device_entry &port = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(port.eth_name, name);
        // The document gives the place twice: as numbers, 0x5e being int 94, and as the text
        // "5e:00.3", in hex.
        port.bus = 0x5e;
        port.dev = 0;
        port.fun = 3;
        // The IDs come out as decimal numbers: 0x8086 is 32902, 0x1521 is 5409, 0x1d5a is 7514 and
        // 0x201a is 8218.
        port.vendor_id = 0x8086;
        port.device_id = 0x1521;
        port.subsystem_vendor_id = 0x1d5a;
        port.subsystem_device_id = 0x201a;
        velm::text::copy_text(port.mac_address, "00:90:0b:00:00:01");
        velm::text::copy_text(port.slot_name, "Slot 1");
        // The trailing " (*)" marks a default name. The document takes it off, giving panel_name
        // "1", and reports it as default_panel_name true.
        velm::text::copy_text(port.panel_name, "1 (*)");
        velm::text::copy_text(port.model, "RXM-Z317");
        port.feature = FEATURE_A_BYPASS;
        port.smbios_type = kSmbiosSystemSlot;
        // The segment is reported because the feature above is a bypass one; with other features
        // the same 4 becomes null.
        port.seg = 4;
        return port;
    }

    // Prints the whole document and returns it as text. Printing changes the table, since it
    // clears the ports' mismatch flags, so two calls in a row can give different documents. The
    // arguments 1 and 38 are the version the document gives for velm, not for libvelm.
    static std::string json() {
        return capture_stdout([] { EXPECT_EQ(velm_print_json_report(1, 38), VELM_OK); });
    }
};

// One variation of the port that add() makes. The name becomes part of the gtest name, so it has
// to be unique and made of letters, digits and underscores.
struct PortCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(eth_device_entry &port);
    // Each value is written as its JSON type and then its text, such as "int 94" or "bool false",
    // with null as a bare "null". A number that turned into a string would therefore fail. Leaves
    // not listed here aren't compared by this list.
    std::vector<std::pair<std::string, std::string>> leaves;  // below ports[0]
};

// gtest finds this by argument-dependent lookup and shows the name in failure messages instead of
// the object's bytes. It has to stay in the namespace of PortCase.
void PrintTo(const PortCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds GetParam() alone. TestWithParam would bring in a second ::testing::Test
// base beside the one JsonReport already has.
class PortValues : public JsonReport, public ::testing::WithParamInterface<PortCase> {};

// Checks a case in two ways: the listed leaves have the expected type and value, and the terminal
// row rebuilt from the document equals the row printed from the table. The second check also
// covers fields that a case doesn't list.
TEST_P(PortValues, AreTypedAndAgreeWithTheRow) {
    const PortCase &c = GetParam();
    eth_device_entry &port = add("eth0");
    c.change(port);
    // Saved after the case's change and before the first print, while a mismatch flag set by the
    // case is still there.
    uint8_t feature = port.feature;
    std::string doc = json();
    std::map<std::string, std::string> leaves = velm::test::json_leaves(doc);
    // A missing key makes operator[] return an empty string. No expected value is empty, so an
    // absent leaf fails just as a wrong one does.
    for (const auto &[key, value] : c.leaves) EXPECT_EQ(leaves["ports[0]." + key], value) << key;

    port.feature = feature;  // the document read and cleared the mismatch flag, as the row does
    std::string row = capture_stdout([] { print_result_one(velm::test::port_at(0)); });
    // Rebuilds the row from the document alone, without the table, so whatever the terminal shows
    // has to be derivable from the JSON.
    velm::test::JsonParse rebuilt = velm::test::parse_json(doc, "rows");
    EXPECT_EQ(rebuilt.out, row);
}

// everything_read leaves the port of add() as it is and is the base the other cases depart from.
// It has no device_path, which is why pci_slot_name and id_path are null there although bus,
// device and function are known.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortValues,
    ::testing::Values(
        PortCase{"everything_read",
                 [](eth_device_entry &) {},
                 {{"eth_name", "str \"eth0\""},
                  {"pci_address", "str \"5e:00.3\""},
                  {"bus", "int 94"},
                  {"device", "int 0"},
                  {"function", "int 3"},
                  {"pci_slot_name", "null"},
                  {"id_path", "null"},
                  {"usb", "bool false"},
                  {"vendor_id", "int 32902"},
                  {"device_id", "int 5409"},
                  {"subsystem_vendor_id", "int 7514"},
                  {"subsystem_device_id", "int 8218"},
                  {"mac_address", "str \"00:90:0b:00:00:01\""},
                  {"slot_name", "str \"Slot 1\""},
                  {"slot_type", "int 9"},
                  {"no_slot", "bool false"},
                  {"panel_name", "str \"1\""},
                  {"default_panel_name", "bool true"},
                  {"feature", "str \"A_BYPASS\""},
                  {"feature_code", "int 2"},
                  {"feature_mismatch", "bool false"},
                  {"seg", "int 4"},
                  {"no_segment", "bool false"},
                  {"model", "str \"RXM-Z317\""}}},
        // The place as sysfs and udev name it, from the device's directory.
        PortCase{"pci_function",
                 [](eth_device_entry &port) {
                     // The last part of the path is the port's own function and agrees with bus
                     // 0x5e, device 0, function 3. The 0000:5d:02.0 before it is the bridge above,
                     // which must not be taken for the port.
                     velm::text::copy_text(port.device_path, "../../devices/pci0000:5d/0000:5d:02.0/0000:5e:00.3");
                 },
                 {{"pci_slot_name", "str \"0000:5e:00.3\""}, {"id_path", "str \"pci-0000:5e:00.3\""}}},
        // A virtio device below the function: udev's path_id gives the function's path.
        PortCase{"virtio_device",
                 [](eth_device_entry &port) {
                     // The place is set to match the path below. That path ends in virtio2, which
                     // is no PCI address, so the function's name has to come from the part before
                     // it, 0000:00:03.0.
                     port.bus = 0;
                     port.dev = 3;
                     port.fun = 0;
                     velm::text::copy_text(port.device_path, "../../devices/pci0000:00/0000:00:03.0/virtio2");
                 },
                 {{"pci_slot_name", "str \"0000:00:03.0\""}, {"id_path", "str \"pci-0000:00:03.0\""}}},
        PortCase{"platform_device",
                 [](eth_device_entry &port) {
                     // The marker in fun alone says that there is no PCI location; bus and dev
                     // keep the values from add().
                     port.fun = kNoPciLocation;
                     velm::text::copy_text(port.device_path, "../../devices/platform/soc/1c50000.ethernet");
                 },
                 {{"pci_slot_name", "null"}, {"id_path", "null"}}},
        // Either half of a pair unread: the terminal shows "N/A  N/A" for both.
        PortCase{"device_id_unread",
                 [](eth_device_entry &port) { port.device_id = kIdNotRead; },
                 {{"vendor_id", "null"}, {"device_id", "null"}, {"subsystem_vendor_id", "int 7514"}}},
        PortCase{"subsystem_vendor_id_unread",
                 [](eth_device_entry &port) { port.subsystem_vendor_id = 0xFFFFFFFF; },
                 {{"vendor_id", "int 32902"}, {"subsystem_vendor_id", "null"}, {"subsystem_device_id", "null"}}},
        // The largest IDs that were read are numbers still.
        PortCase{"highest_ids",
                 [](eth_device_entry &port) { port.vendor_id = port.device_id = 0xFFFF; },
                 {{"vendor_id", "int 65535"}, {"device_id", "int 65535"}}},
        // No location: no slot either, though the panel name, as on the terminal, shows.
        PortCase{"no_pci_location",
                 [](eth_device_entry &port) { port.fun = kNoPciLocation; },
                 {{"pci_address", "null"},
                  {"bus", "null"},
                  {"device", "null"},
                  {"function", "null"},
                  {"slot_name", "null"},
                  {"slot_type", "null"},
                  {"no_slot", "bool false"},
                  {"panel_name", "str \"1\""}}},
        PortCase{"no_slot_record",
                 [](eth_device_entry &port) {
                     // With a location but neither a name nor a type, no_slot is true. In
                     // no_pci_location the slot is null too, but no_slot is false, so the two
                     // absences can be told apart. The panel name is still "1 (*)" in the entry
                     // and is left out of the document.
                     port.slot_name.clear();
                     port.smbios_type = 0;
                 },
                 {{"slot_name", "null"}, {"slot_type", "null"}, {"no_slot", "bool true"}, {"panel_name", "null"},
                  {"default_panel_name", "bool false"}}},
        PortCase{"onboard_without_feature",
                 [](eth_device_entry &port) {
                     // Type 41 with no feature gives "Need cfg", while the USB adapter, also
                     // without a feature, gives "unknown". The entry's segment is still 4 but is
                     // reported as null, because the feature is not a bypass.
                     port.smbios_type = kSmbiosOnboardDevice;
                     port.feature = FEATURE_NONE;
                 },
                 {{"slot_type", "int 41"}, {"feature", "str \"Need cfg\""}, {"feature_code", "int 0"},
                  {"seg", "null"}, {"no_segment", "bool false"}}},
        PortCase{"usb_adapter",
                 [](eth_device_entry &port) {
                     port.is_usb = true;
                     // The id_path is made from the controller 0000:00:14.0 and the last part,
                     // 2-1.4:1.0. The USB bus number 2 gives way to 0, which leads to
                     // "usb-0:1.4:1.0".
                     velm::text::copy_text(port.device_path,
                                           "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1.4/2-1.4:1.0");
                     // This is the controller's place. It shows as pci_address "00:14.0", while
                     // pci_slot_name stays null.
                     port.bus = 0;
                     port.dev = 0x14;
                     port.fun = 0;
                     port.subsystem_vendor_id = port.subsystem_device_id = kIdNotRead;
                     // The text "N/A" stands for an absent name in the table and has to become
                     // null, not a string that a reader could take for a real name.
                     velm::text::copy_text(port.slot_name, "N/A");
                     velm::text::copy_text(port.panel_name, "N/A");
                     port.feature = FEATURE_NONE;
                 },
                 // Its controller is not the adapter's own function: udev's path goes on to the USB interface.
                 {{"usb", "bool true"}, {"pci_address", "str \"00:14.0\""}, {"pci_slot_name", "null"},
                  {"id_path", "str \"pci-0000:00:14.0-usb-0:1.4:1.0\""}, {"slot_name", "null"},
                  {"no_slot", "bool false"}, {"panel_name", "null"}, {"feature", "str \"unknown\""}}},
        // The mark counts only at the very end of the name.
        PortCase{"configured_panel_name",
                 [](eth_device_entry &port) { velm::text::copy_text(port.panel_name, "WAN (*) 1"); },
                 {{"panel_name", "str \"WAN (*) 1\""}, {"default_panel_name", "bool false"}}},
        PortCase{"mark_alone",
                 [](eth_device_entry &port) { velm::text::copy_text(port.panel_name, " (*)"); },
                 {{"panel_name", "str \"\""}, {"default_panel_name", "bool true"}}},
        PortCase{"nothing_read_into_texts",
                 [](eth_device_entry &port) {
                     // Empty texts become null here. The mark_alone case differs: its panel name
                     // is the empty string "", because the mark shows that there was a name field
                     // to read.
                     port.mac_address.clear();
                     port.model.clear();
                 },
                 {{"mac_address", "null"}, {"model", "null"}}},
        PortCase{"controlling_bypass_port_mismatched",
                 [](eth_device_entry &port) {
                     // The flag shares the byte with the feature. The document separates them
                     // again: feature_code is the bare 2, and the flag becomes feature_mismatch.
                     // The "-C" in the feature's name comes from bypass_control.
                     port.feature = FEATURE_A_BYPASS | kFeatureMismatch;
                     port.bypass_control = 1;
                 },
                 {{"feature", "str \"A_BYPASS-C\""}, {"feature_code", "int 2"}, {"feature_mismatch", "bool true"},
                  {"seg", "int 4"}}},
        PortCase{"bypass_without_segment",
                 [](eth_device_entry &port) {
                     // A bypass feature with no segment number: seg is null and no_segment says
                     // why. The flag isn't among the listed leaves, but the comparison with the
                     // row covers it.
                     port.feature = FEATURE_A_BYPASS_I2C | kFeatureMismatch;
                     port.seg = kNoSegment;
                 },
                 {{"feature", "str \"A_BYPASS_I2C\""}, {"feature_code", "int 64"}, {"seg", "null"},
                  {"no_segment", "bool true"}}},
        PortCase{"latching_bypass",
                 [](eth_device_entry &port) {
                     port.feature = FEATURE_L_BYPASS;
                     port.seg = 201;
                 },
                 {{"feature", "str \"L_BYPASS\""}, {"seg", "int 201"}, {"no_segment", "bool false"}}},
        // A segment number means nothing for other features.
        PortCase{"no_bypass_ignores_segment",
                 [](eth_device_entry &port) {
                     // The same kNoSegment under a feature that is no bypass. Here no_segment
                     // stays false, since a segment isn't expected at all.
                     port.feature = FEATURE_NCSI_1PPS;
                     port.seg = kNoSegment;
                 },
                 {{"feature", "str \"NCSI/1PPS\""}, {"feature_code", "int 48"}, {"seg", "null"},
                  {"no_segment", "bool false"}}}),
    [](const ::testing::TestParamInfo<PortCase> &p) { return std::string(p.param.name); });

// Like a row, the document clears the mismatch flag: the mark shows on the
// first report of an open library only, whichever report that is.
TEST_F(JsonReport, ClearsTheMismatchFlagAsARowDoes) {
    // The first document reports the flag and removes it from the table. What remains is exactly
    // FEATURE_POE, so the feature itself survives, and the second document says false.
    add("eth0").feature = FEATURE_POE | kFeatureMismatch;
    EXPECT_EQ(velm::test::json_leaves(json())["ports[0].feature_mismatch"], "bool true");
    EXPECT_EQ(velm::test::port_at(0).feature, FEATURE_POE);
    EXPECT_EQ(velm::test::json_leaves(json())["ports[0].feature_mismatch"], "bool false");
}

// The onboard list is built from the ports and the slot list from the slot records, so the two are
// filled separately here. The text rebuilt from the document must then equal what the system
// information prints.
TEST_F(JsonReport, ListsTheSlotRecordsAsSysinfoDoes) {
    // The third record has no name and is left out of the list. "Slot 3" is therefore slots[1] in
    // the document although it is the fourth entry of the table.
    velm::test::fill_slot_table(
        {{9, "Slot 1", "00:1c.0"}, {41, "LAN1", "00:19.0"}, {9, "", "00:1d.0"}, {9, "Slot 3", "00:1e.0"}});
    velm::text::copy_text(velm::test::slot_at(0).module_model, "RXM-Z317");
    // The eth_name and model of the onboard entry come from this port, not from the LAN1 record
    // above.
    eth_device_entry &onboard = add("eth0");
    onboard.smbios_type = kSmbiosOnboardDevice;
    velm::text::copy_text(onboard.slot_name, "LAN1");
    velm::text::copy_text(onboard.model, "I210_CO");
    eth_device_entry &unnamed = add("eth1");  // an onboard type without a designation is not listed
    unnamed.smbios_type = kSmbiosOnboardDevice;
    unnamed.slot_name.clear();
    // The counts are taken during the open, before these entries existed, so the test has to set
    // them itself.
    velm::test::machine_state().info.onboard_number = 1;
    velm::test::machine_state().info.slot_number = 2;

    std::string doc = json();
    std::map<std::string, std::string> leaves = velm::test::json_leaves(doc);
    EXPECT_EQ(leaves["system_info.onboard_count"], "int 1");
    EXPECT_EQ(leaves["system_info.slot_count"], "int 2");
    EXPECT_EQ(leaves["system_info.onboard"], "list 1");
    EXPECT_EQ(leaves["system_info.onboard[0].slot_name"], "str \"LAN1\"");
    EXPECT_EQ(leaves["system_info.onboard[0].eth_name"], "str \"eth0\"");
    EXPECT_EQ(leaves["system_info.onboard[0].model"], "str \"I210_CO\"");
    EXPECT_EQ(leaves["system_info.slots"], "list 2");
    EXPECT_EQ(leaves["system_info.slots[0].slot_name"], "str \"Slot 1\"");
    EXPECT_EQ(leaves["system_info.slots[0].module_model"], "str \"RXM-Z317\"");
    EXPECT_EQ(leaves["system_info.slots[1].slot_name"], "str \"Slot 3\"");
    EXPECT_EQ(leaves["system_info.slots[1].module_model"], "null");
    std::string sysinfo = capture_stdout([] { EXPECT_EQ(velm_print_system_info(), VELM_OK); });
    EXPECT_EQ(velm::test::parse_json(doc, "sysinfo").out, sysinfo);
}

// Each finding names its slot entry by where the entry came from: only an
// SMBIOS record has a handle; a slot a PCIe switch entry added is the
// configuration's.
TEST_F(JsonReport, ListsTheFindingsWithTheirSlotEntries) {
    // Neither record has a PCI function at its address, which gives each a no-function finding.
    // The second yields a config-no-port finding as well. Addresses gain the domain in the
    // document: "00:1e.0" becomes "0000:00:1e.0".
    velm::test::fill_slot_table({{9, "Slot 7", "00:1e.0"}, {9, "RXM 1", "04:01.0"}});
    // The path makes this entry count as the configuration's. The first entry has none and is
    // reported as coming from the override file.
    velm::text::copy_text(velm::test::slot_at(1).smbios_path, "/sys/devices/pci0000:00/0000:00:1c.0");
    // A port that has a location but no slot name causes the fourth finding, no-slot-record. It
    // has a port and no record, the reverse of the first.
    add("eth0").slot_name.clear();

    std::map<std::string, std::string> leaves = velm::test::json_leaves(json());
    std::map<std::string, std::string> expected = {
        {"findings", "list 4"},
        {"findings[0].kind", "str \"no-function\""},
        {"findings[0].record.type", "int 9"},
        {"findings[0].record.source", "str \"override_file\""},
        {"findings[0].record.handle", "null"},
        {"findings[0].record.designation", "str \"Slot 7\""},
        {"findings[0].record.address", "str \"0000:00:1e.0\""},
        {"findings[0].ports", "list 0"},
        {"findings[1].kind", "str \"no-function\""},
        {"findings[1].record.source", "str \"configuration\""},
        {"findings[1].record.designation", "str \"RXM 1\""},
        {"findings[1].record.address", "str \"0000:04:01.0\""},
        {"findings[2].kind", "str \"config-no-port\""},
        {"findings[2].severity", "str \"info\""},
        {"findings[2].record.source", "str \"configuration\""},
        {"findings[3].kind", "str \"no-slot-record\""},
        {"findings[3].severity", "str \"warning\""},
        {"findings[3].record", "null"},
        {"findings[3].ports", "list 1"},
        {"findings[3].ports[0]", "str \"eth0\""},
        {"findings[3].file", "null"},
        {"findings[3].line", "null"},
    };
    // A path missing from the document reads as an empty string and fails, so the nulls expected
    // above must really be written.
    for (const auto &[path, value] : expected) EXPECT_EQ(leaves[path], value) << path;
}

// The arguments 2 and 7 differ from the 1 and 38 used elsewhere, which shows that velm's version
// is the caller's, while libvelm reports its own.
TEST_F(JsonReport, ReportsBothVersions) {
    std::map<std::string, std::string> leaves =
        velm::test::json_leaves(capture_stdout([] { EXPECT_EQ(velm_print_json_report(2, 7), VELM_OK); }));
    // The "$" leaf is the root object with its member names in the order written, so adding,
    // dropping or moving one fails here.
    EXPECT_EQ(leaves["$"], "object schema_version version ports virtual_interfaces system_info findings");
    EXPECT_EQ(leaves["schema_version"], "int 1");
    EXPECT_EQ(leaves["version.libvelm.major"], "int 1");
    EXPECT_EQ(leaves["version.libvelm.minor"], "int 36");
    EXPECT_EQ(leaves["version.velm.major"], "int 2");
    EXPECT_EQ(leaves["version.velm.minor"], "int 7");
}

TEST_F(JsonReport, NeedsAnOpenLibrary) {
    // The fixture opened the library, so it has to be closed first. The output must then be the
    // message alone, with no beginning of a document before it.
    EXPECT_EQ(velm_close(), VELM_OK);
    std::string out = capture_stdout([] { EXPECT_EQ(velm_print_json_report(1, 38), VELM_ERR_INIT); });
    EXPECT_EQ(out, "velm library needs to be initialized before function call.\n");
}

// A document cut short (here: a full device) is not reported as printed.
TEST_F(JsonReport, AFailedWriteIsAnError) {
    // Writes to /dev/full fail with "no space left". It is opened before stdout is redirected, so
    // a skip leaves stdout alone.
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    add("eth0");
    // Text already buffered has to go to the real stdout. Left in the buffer, it would be written
    // to the full device and lost, and could itself cause the error.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(full, STDOUT_FILENO);
    // The result is kept and checked after stdout is back, since a failure message printed now
    // would be lost. A short document may sit whole in stdio's buffer, so the error can be seen
    // here only if the call flushes before it returns.
    velm_status rc = velm_print_json_report(1, 38);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    // The stream's error flag stays set after the descriptor is restored and would follow stdout
    // into later tests.
    std::clearerr(stdout);
    EXPECT_EQ(rc, VELM_ERR_CLOSE_FILE);
}

}  // namespace
