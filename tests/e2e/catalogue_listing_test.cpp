// velm -support: the module catalogue.

#include <gtest/gtest.h>

#include <string>

#include "harness/file_text.h"
#include "harness/fake_machine.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"

namespace {

using velm::test::expected_file;

TEST(CatalogueListing, PrintsTheHeaderAndTheNinetyNineRows) {
    velm::test::FakeMachine machine;
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-support", "-vm"});
    std::string expected = velm::test::with_module_vendor(expected_file("support.txt"));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
    // Row 51 carries the other vendor's ID.
    EXPECT_NE(r.out.find("\nRXM-Z336           N/A            15b3 2015 51\n"), std::string::npos);
}

// The catalogue is built in: listing it reads nothing of the machine, so
// the scan's trace lines do not come before it.
TEST(CatalogueListing, DebugModeAddsTheCounts) {
    velm::test::FakeMachine machine;
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-support", "-ML", "2", "-vm"});
    EXPECT_EQ(r.out,
              velm::test::with_module_vendor(expected_file("support.txt")) +
                  "Total: 99\n"
                  "MAXIMUM_DEVICE_MAPPING_NUMBER: 150\n");
}

// Nor does it need a machine that velm could scan, nor the files of the
// trailing options, which only an operation that scans reads.
TEST(CatalogueListing, NeedsNoMachine) {
    velm::test::CommandResult r =
        velm::test::run_velm("/nonexistent-velm-root", {"-support", "-config", "/nonexistent/velm.cfg"});
    EXPECT_EQ(r.out, velm::test::with_module_vendor(expected_file("support.txt")));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
