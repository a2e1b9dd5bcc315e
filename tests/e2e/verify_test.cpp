// velm -verify <reference>: the sample appliance against a reference unit's
// -json document. The reference is this unit's own document changed as
// another unit's would be, or this unit is changed (a module taken out, a
// configuration that names a port otherwise).

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/file_text.h"

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;

// One row of the table. The reference function edits the document taken from the unmodified unit,
// then the unit function alters the machine, so the two can differ on either side.
struct VerifyCase {
    const char *name;
    // Turns this unit's document into the reference's.
    std::function<void(rapidjson::Document &)> reference;
    // Changes this unit after its document was taken; its trailing options.
    std::function<std::vector<std::string>(FakeMachine &)> unit;
    // Whole standard output of the plain run. Its last line must be the summary and end in a
    // newline, since the test splits the text there to check the -json run.
    std::string out;
    // 0 when the layouts match and 1 when they differ; the "match" member of the JSON verdict is
    // held against it too.
    int status;
};

void no_change(rapidjson::Document &) {}
std::vector<std::string> as_built(FakeMachine &) { return {}; }

// The result points into doc, so changes through it land in the document itself. A missing name
// throws, which stops a case from quietly testing an unchanged reference.
rapidjson::Value &port_named(rapidjson::Document &doc, const char *eth_name) {
    for (rapidjson::Value &port : doc["ports"].GetArray()) {
        if (std::string(port["eth_name"].GetString()) == eth_name) return port;
    }
    throw std::runtime_error(std::string("no port ") + eth_name);
}

// The key must already exist, because the non-const operator[] of rapidjson does not add members.
// Passing the allocator makes SetString copy the text, so callers may hand over temporaries.
void set_text(rapidjson::Document &doc, rapidjson::Value &at, const char *key, const std::string &text) {
    at[key].SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

// Another unit of the build: its own MAC addresses and serial-free names,
// the interfaces named and listed otherwise, a VLAN of its own.
void other_unit(rapidjson::Document &doc) {
    // Makes the names and addresses unique: the first port becomes enp0s0 with a MAC ending in
    // :00, the second enp1s0 with :01. One digit is enough for the seven ports here.
    int n = 0;
    for (rapidjson::Value &port : doc["ports"].GetArray()) {
        set_text(doc, port, "eth_name", "enp" + std::to_string(n) + "s0");
        if (port["mac_address"].IsString()) set_text(doc, port, "mac_address", "02:00:00:00:00:0" + std::to_string(n));
        ++n;
    }
    auto ports = doc["ports"].GetArray();
    // With the order reversed as well, a comparison that paired ports by their place in the list
    // would report differences in this case.
    std::reverse(ports.begin(), ports.end());
    doc["virtual_interfaces"].Clear();
}

// A module of another model in Slot 1: eight ports of its own.
void other_module(rapidjson::Document &doc) {
    // The model stands both in the slot record and in each port of the module, so both places are
    // changed. The expected output still has one difference line for the module.
    for (rapidjson::Value &slot : doc["system_info"]["slots"].GetArray()) {
        if (std::string(slot["slot_name"].GetString()) == "Slot 1") set_text(doc, slot, "module_model", "RXM-Z316");
    }
    for (const char *eth : {"eth2", "eth3"}) set_text(doc, port_named(doc, eth), "model", "RXM-Z316");
}

// The unit itself has segment 4 on eth3, so 5 in the reference gives exactly one difference,
// reported under panel name 2.
void segment_moved(rapidjson::Document &doc) { port_named(doc, "eth3")["seg"].SetUint(5); }

// The slot record stays, as it comes from the -smbios_cfg file; only the interfaces go. That gives
// three differences: the slot without a module and the two missing ports.
std::vector<std::string> module_taken_out(FakeMachine &machine) {
    machine.remove("sys/class/net/eth2");
    machine.remove("sys/class/net/eth3");
    return {};
}

// FUNCTION counts from 0, so function 1 of Slot 1 is the port with default panel name 2. The
// reference was taken without this file and therefore still calls it 2.
std::vector<std::string> port_renamed(FakeMachine &machine) {
    machine.write_file("work/velm.cfg", "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"1/WAN/A_BYPASS\"\n");
    return {"-config", machine.path("work/velm.cfg")};
}

// The counts in the summary stay at 7 ports even in module_missing, where this unit has lost two
// of them.
const VerifyCase kCases[] = {
    {"same_unit", no_change, as_built, "The layout matches the reference (4 slot records, 7 ports).\n", 0},
    {"other_macs_names_and_order", other_unit, as_built,
     "The layout matches the reference (4 slot records, 7 ports).\n", 0},
    {"module_swapped", other_module, as_built,
     "Slot 1: the reference has RXM-Z316 (2 ports, A_BYPASS-C, A_BYPASS), this unit RXM-Z317 (2 ports, A_BYPASS-C, "
     "A_BYPASS)\n"
     "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n",
     1},
    {"module_missing", no_change, module_taken_out,
     "Slot 1: the reference has RXM-Z317 (2 ports, A_BYPASS-C, A_BYPASS), this unit no module\n"
     "1: missing\n"
     "2: missing\n"
     "The layout differs from the reference: 3 differences (4 slot records, 7 ports).\n",
     1},
    {"panel_name_configured", no_change, port_renamed,
     "2: the reference names it 2, this unit WAN\n"
     "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n",
     1},
    {"segment_moved", segment_moved, as_built,
     "2: the reference has bypass segment 5, this unit bypass segment 4\n"
     "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n",
     1},
};

// Each case gets a fresh machine from the fixture, so what one case removes or writes there does
// not reach the next.
class Verify : public velm::test::ApplianceFixture, public ::testing::WithParamInterface<VerifyCase> {
protected:
    // This unit's document, changed into the reference.
    std::string reference_file(const std::function<void(rapidjson::Document &)> &change) {
        CommandResult own = run({"-json"});
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(own.status, 0);
        rapidjson::Document doc;
        doc.Parse(own.out.c_str());
        EXPECT_FALSE(doc.HasParseError());
        change(doc);
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        doc.Accept(writer);
        machine.write_file("work/reference.json", text.GetString());
        return machine.path("work/reference.json");
    }
};

TEST_P(Verify, PrintsEachDifferenceAndASummary) {
    const VerifyCase &c = GetParam();
    // Must run before c.unit below: the reference has to describe the machine as built, or a
    // removed module would be absent from both sides and no difference would show.
    std::string reference = reference_file(c.reference);
    std::vector<std::string> args{"-verify", reference};
    for (const std::string &option : c.unit(machine)) args.push_back(option);
    // run takes its arguments by value and adds -smbios_cfg to its own copy, so args can be
    // extended with -json and used again.
    CommandResult r = run(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);

    // The same verdict as one document, and nothing else on standard output.
    args.push_back("-json");
    CommandResult json = run(args);
    EXPECT_EQ(json.status, c.status);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.out.c_str());
    ASSERT_FALSE(doc.HasParseError()) << json.out;
    EXPECT_EQ(doc["match"].GetBool(), c.status == 0) << json.out;
    std::vector<std::string> lines;
    for (const rapidjson::Value &difference : doc["differences"].GetArray()) {
        lines.push_back(std::string(difference["line"].GetString()) + "\n");
    }
    // Cuts the last line off the expected text. For "A\nB\n" the search starts at B, finds the
    // newline at 1 and yields "B\n". With a single line rfind gives npos, and npos + 1 wraps to 0,
    // so the whole text is the summary.
    std::string summary = c.out.substr(c.out.rfind('\n', c.out.size() - 2) + 1);
    if (lines.empty()) summary = c.out;
    std::string all;
    for (const std::string &line : lines) all += line;
    // The "line" members carry no newline of their own; put together in document order, followed
    // by the summary, they must equal the plain output.
    EXPECT_EQ(all + summary, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Verify, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VerifyCase> &p) { return p.param.name; });

struct RefusedCase {
    const char *name;
    std::string reference;
    // Only the part that varies; the test adds the program name, the path and the fixed words
    // around it.
    std::string reason;
};

// The byte in a parse error is an offset from 0: the truncated text is 58 bytes long, so its error
// lies at the very end, while the plain-text file fails at byte 0.
const RefusedCase kRefused[] = {
    {"other_schema_version", R"({"schema_version": 2, "version": {}, "ports": []})",
     "its schema_version is 2, and this velm reads 1 only"},
    {"truncated", R"({"schema_version": 1, "version": {"libvelm": {"major": 1, )",
     "not JSON: Missing a name for object member. (at byte 58)"},
    {"not_json", "eth0 00:19.0 LAN1\n", "not JSON: Invalid value. (at byte 0)"},
    {"another_document", R"({"schema_version": 1, "version": {}, "items": []})",
     "not a velm -json document: the document has no \"ports\""},
    {"a_port_without_its_feature", R"({"schema_version": 1, "version": {}, "ports": [{"eth_name": "eth0",
      "pci_address": null, "slot_name": null, "panel_name": null}]})",
     "not a velm -json document: ports[0] has no \"feature\""},
};

class RefusedReference : public velm::test::ApplianceFixture, public ::testing::WithParamInterface<RefusedCase> {};

// Refused before the machine is read, with the reason, on standard error.
TEST_P(RefusedReference, IsRefusedWithItsReason) {
    machine.write_file("work/reference.json", GetParam().reference);
    std::string path = machine.path("work/reference.json");
    CommandResult r = run({"-verify", path});
    EXPECT_EQ(r.err, "velm: " + path + ": refused as a reference: " + GetParam().reason + "\n");
    // The exit status is the printed error code: 0x81 is 129.
    EXPECT_EQ(r.out, "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n");
    EXPECT_EQ(r.status, 129);
    // With -json, standard output stays empty.
    CommandResult json = run({"-verify", path, "-json"});
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.status, 129);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedReference, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase> &p) { return p.param.name; });

// Uses the parameterized fixture without a parameter, which works as long as GetParam is not
// called here. A file that cannot be opened ends with 128, apart from the 129 of a refused one.
TEST_F(RefusedReference, AMissingReferenceIsAFileThatCannotBeOpened) {
    CommandResult r = run({"-verify", machine.path("work/none.json")});
    EXPECT_EQ(r.err, "velm: " + machine.path("work/none.json") + ": No such file or directory\n");
    EXPECT_EQ(r.status, 128);
}

}  // namespace
