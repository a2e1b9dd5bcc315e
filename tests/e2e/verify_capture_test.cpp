// velm -verify <reference> with a capture of the reference unit: the
// document written over the capture, with the options it was taken with,
// compared as a reference unit's -json document would be.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/capture_files.h"
#include "harness/file_text.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;
using velm::test::run_velm;
using velm::test::ScratchDirectory;

void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

constexpr const char *kMatches = "The layout matches the reference (4 slot records, 7 ports).\n";

class VerifyCapture : public velm::test::ApplianceFixture {
protected:
    // A capture of `unit` with `options`, under a name that says nothing of
    // what it is.
    std::string capture_of(FakeMachine &unit, std::vector<std::string> options) {
        std::string file = scratch.path("reference.unit");
        options.insert(options.begin(), {"-capture", file});
        CommandResult made = run_velm(unit.root(), options);
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        return file;
    }
    std::string capture_of_this_unit(std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"-smbios_cfg", slot_file});
        return capture_of(machine, more);
    }

    ScratchDirectory scratch;
};

TEST_F(VerifyCapture, TheSameUnitMatches) {
    std::string reference = capture_of_this_unit();
    CommandResult r = run({"-verify", reference});
    EXPECT_EQ(r.out, kMatches);
    EXPECT_EQ(r.status, 0);
    CommandResult json = run({"-verify", reference, "-json"});
    EXPECT_NE(json.out.find("\"match\": true"), std::string::npos) << json.out;
    EXPECT_EQ(json.status, 0);
}

// A unit whose Slot 1 holds a module of another model says so with the line
// its -json document as the reference gives.
TEST_F(VerifyCapture, AModuleSwappedDiffersAsInTheDocument) {
    FakeMachine other;
    velm::test::build_appliance(other);
    velm::test::PciFunctionSpec z316 = velm::test::PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x0032, "igb");
    other.add_pci_nic("eth2", "00:1c.0/01:00.0", z316, "00:90:0b:00:00:03");
    other.add_pci_nic("eth3", "00:1c.0/01:00.1", z316, "00:90:0b:00:00:04");
    std::string other_slots = velm::test::write_slot_override_file(other, velm::test::appliance_slots());
    std::string reference = capture_of(other, {"-smbios_cfg", other_slots});

    CommandResult document = run_velm(other.root(), {"-json", "-smbios_cfg", other_slots});
    ASSERT_EQ(document.status, 0);
    write_text(scratch.path("reference.json"), document.out);
    CommandResult by_document = run({"-verify", scratch.path("reference.json")});

    CommandResult r = run({"-verify", reference});
    EXPECT_EQ(r.out,
              "Slot 1: the reference has RXM-Z316 (2 ports, A_BYPASS-C, A_BYPASS), this unit RXM-Z317 (2 ports, "
              "A_BYPASS-C, A_BYPASS)\n"
              "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, by_document.out);
    EXPECT_EQ(by_document.status, 1);
}

// The capture's run takes the options it was taken with, its copy of the
// configuration file among them, and none of this line's; this unit's
// run takes this line's again.
TEST_F(VerifyCapture, EachSideRunsWithItsOwnOptions) {
    machine.write_file("work/velm.cfg", "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"1/WAN/A_BYPASS\"\n");
    std::string configured = machine.path("work/velm.cfg");
    std::string reference = capture_of_this_unit({"-config", configured});

    CommandResult r = run({"-verify", reference});
    EXPECT_EQ(r.out, "WAN: the reference names it WAN, this unit 2\n"
                     "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n");
    EXPECT_EQ(r.status, 1);

    std::string plain = capture_of_this_unit();
    CommandResult renamed = run({"-verify", plain, "-config", configured});
    EXPECT_EQ(renamed.out, "2: the reference names it 2, this unit WAN\n"
                           "The layout differs from the reference: 1 difference (4 slot records, 7 ports).\n");
    EXPECT_EQ(renamed.status, 1);
}

// A gzip file that is no capture is refused as -replay refuses it: the same
// message, on standard error, and the same status.
TEST_F(VerifyCapture, AGzipFileThatIsNoCaptureIsRefusedAsReplayRefusesIt) {
    // A .tar.gz of a directory without velm-capture.txt, and the gzip of nothing.
    std::filesystem::create_directories(scratch.path("plain/etc"));
    write_text(scratch.path("plain/etc/hostname"), "unit\n");
    std::string archive = scratch.path("archive.unit");
    ASSERT_EQ(velm::test::archive_tool({"pack", scratch.path("plain"), archive}).status, 0);
    std::string empty = scratch.path("empty.unit");
    const std::vector<uint8_t> kEmptyGzip{0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    write_text(empty, std::string(kEmptyGzip.begin(), kEmptyGzip.end()));

    for (const std::string &file : {archive, empty}) {
        CommandResult replay = run_velm(machine.root(), {"-replay", file});
        std::string start = "Error: -replay " + file + " ";
        ASSERT_TRUE(replay.out.starts_with(start)) << replay.out;
        std::string message = replay.out.substr(start.size(), replay.out.find('\n') - start.size());

        CommandResult r = run({"-verify", file});
        EXPECT_EQ(r.err, "Error: -verify " + file + " " + message + "\n");
        EXPECT_EQ(r.out, "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n");
        EXPECT_EQ(r.status, 129);
        EXPECT_EQ(replay.status, 129);
        CommandResult json = run({"-verify", file, "-json"});
        EXPECT_EQ(json.out, "");
        EXPECT_EQ(json.status, 129);
    }
}

}  // namespace
