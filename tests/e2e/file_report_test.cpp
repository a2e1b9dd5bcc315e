// velm -o FILE: the unfiltered report, written into a file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness/appliance_fixture.h"
#include "harness/file_text.h"
#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"

namespace {

using velm::test::read_file;

using FileReport = velm::test::ApplianceFixture;

TEST_F(FileReport, HoldsExactlyWhatAllPrints) {
    velm::test::CommandResult listed = run({"-a"});
    std::string path = machine.path("report.txt");
    velm::test::CommandResult written = run({"-o", path});
    // With -o the report goes to the file alone, and standard output stays empty.
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(read_file(path), listed.out);
    EXPECT_NE(listed.out.find("eth0.100 "), std::string::npos);  // virtual rows included
}

// Debug output goes to the terminal; the file keeps the report alone,
// without the slot table that -a prints in debug mode.
TEST_F(FileReport, DebugModeLeavesTheFileAsItWas) {
    // Taken without -ML, because in debug mode -a mixes trace lines and the slot table into its
    // output and could not serve as the expected text.
    std::string plain = run({"-a"}).out;
    std::string path = machine.path("report.txt");
    velm::test::CommandResult written = run({"-o", path, "-ML", "2"});
    EXPECT_EQ(written.status, 0);
    // Shows that debug mode was really on; otherwise the two checks after it would prove little.
    EXPECT_NE(written.out.find("Get all virtual eth device under /sys/class/net\n"), std::string::npos);
    EXPECT_EQ(written.out.find("slot name:"), std::string::npos);
    EXPECT_EQ(read_file(path), plain);
}

TEST_F(FileReport, NovlanLeavesTheVirtualRowsOut) {
    std::string path = machine.path("report.txt");
    // Asserted, so that a failed run stops here instead of comparing a file that was not written.
    ASSERT_EQ(run({"-o", path, "-novlan"}).status, 0);
    EXPECT_EQ(read_file(path), run({"-a", "-novlan"}).out);
}

TEST_F(FileReport, ReplacesAnExistingFile) {
    std::string path = machine.path("report.txt");
    // Old content of 20,001 bytes: if the file were opened without being truncated, the x's past
    // the end of the report would remain and break the comparison.
    machine.write_file("report.txt", std::string(20000, 'x') + "\n");
    ASSERT_EQ(run({"-o", path}).status, 0);
    EXPECT_EQ(read_file(path), run({"-a"}).out);
}

TEST_F(FileReport, APathInAMissingDirectoryFailsWithoutTouchingAnything) {
    std::string path = machine.path("missing/report.txt");
    velm::test::CommandResult r = run({"-o", path});
    EXPECT_EQ(r.out, "Error: VELM_ERR_OPEN_FILE (0x80)\n");
    // The exit status is the error code itself, 0x80 being 128.
    EXPECT_EQ(r.status, 128);
    // The parent directory must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(machine.path("missing")));
}

// A write that fails (here: a full device) is not reported as success.
TEST_F(FileReport, AFailedWriteIsAnError) {
    // /dev/full opens normally and refuses the data with "no space left", so the error is the
    // close code, 0x83 or 131, and not the open code 0x80.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    velm::test::CommandResult r = run({"-o", "/dev/full"});
    EXPECT_EQ(r.out, "Error: VELM_ERR_CLOSE_FILE (0x83)\n");
    EXPECT_EQ(r.status, 131);
}

// Uses a bare machine instead of the appliance: with no interfaces there are no rows, and -vm
// keeps the run from looking for SMBIOS data.
TEST(FileReportEmptyMachine, HoldsTheHeaderAndTheLegend) {
    velm::test::FakeMachine machine;
    std::string path = machine.path("report.txt");
    ASSERT_EQ(velm::test::run_velm(machine.root(), {"-o", path, "-vm"}).status, 0);
    EXPECT_EQ(read_file(path), velm::test::kReportHeader + velm::test::kReportLegend);
}

}  // namespace
