// The platform configuration file's two passes inside velm_open.

#include <gtest/gtest.h>

#include <string>

#include "harness/capture_stdout.h"
#include "harness/fake_pcie_switch.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// The constructor prepares only what velm_open reads: two SMBIOS records, the two flags and the
// two paths. It does not write velm.cfg, so a test that needs one must write it before calling
// velm_open.
class PlatformOpen : public velm::test::MachineTest {
protected:
    PlatformOpen() {
        machine.write_file("smbios.cfg",
                           "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                           "TYPE=\"41\"\nNAME=\"MGMT\"\nBUS:DEV.FUN=\"00:19.0\"\n");
        g_smbios_flag = 1;
        velm::text::copy_text(g_smbios_file_name, machine.path("smbios.cfg"));
        g_config_flag = 1;
        velm::text::copy_text(g_config_file_name, machine.path("velm.cfg"));
    }
    std::string path() const { return machine.path("velm.cfg"); }
};

TEST_F(PlatformOpen, TheSlotPassRunsBeforeTheScan) {
    velm::test::add_pcie_switch(machine, "00:1c.0", 0x03, {1, 2});
    machine.write_file("velm.cfg",
                       "SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/POE\"\n"
                       "SLOT_NAME=\"MGMT\"\nCHANGE_NAME=\"Management\"\nFUNCTION/NAME/FEATURE=\"0/MGMT/NCSI/1PPS\"\n");
    ASSERT_EQ(velm_open(), VELM_OK);
    // Two slots come from the SMBIOS records, and the range "1-2" adds one for each of the
    // switch's devices 1 and 2. The added ones take indexes 2 and 3, after the SMBIOS ones.
    EXPECT_EQ(velm::test::machine_state().slots.size(), 4u);
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "");
    EXPECT_EQ(velm::test::slot_at(1).slot_name, "Management");
    EXPECT_EQ(velm::test::slot_at(2).slot_name, "RXM 1");
    EXPECT_EQ(velm::test::slot_at(3).bus, 4);
    EXPECT_EQ(velm::test::slot_at(3).dev, 2);
    // The two added slots share one name, so the multi-root join makes them one.
    EXPECT_EQ(velm::test::slot_at(3).slot_name, "");
    // slot_number is not the table size: it is 1 here while the table holds four entries.
    EXPECT_EQ(velm::test::machine_state().info.slot_number, 1u);
    EXPECT_EQ(g_velm_init, 0);
}

TEST_F(PlatformOpen, WithoutConfigNothingIsRead) {
    // The path stays set and the file is absent, so an open that ignored the flag would fail as in
    // the next test.
    g_config_flag = 0;
    ASSERT_EQ(velm_open(), VELM_OK);  // no velm.cfg exists
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "Slot 1");
}

TEST_F(PlatformOpen, AMissingFileEndsTheOpenOnce) {
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_OPEN_FILE); });
    // Comparing the whole output shows that the message is printed once, although the file has two
    // passes.
    EXPECT_EQ(out, "Error: Open file " + path() + " failed.\n");
    EXPECT_EQ(g_velm_init, -1);
}

TEST_F(PlatformOpen, ASlotPassErrorStopsBeforeThePortPass) {
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot 9\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/BAD\"\n");
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_CONF_FILE_FORMAT); });
    EXPECT_EQ(out, "Can't find SLOT_NAME in SMBIOS type9/41 record! " + path() + " line: 1\n");
    EXPECT_EQ(g_velm_init, -1);
}

// The slot pass skips port entries; their faults are the port pass's.
TEST_F(PlatformOpen, APortPassErrorEndsTheOpen) {
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"Bay 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/BAD\"\n");
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_CONF_FILE_FORMAT); });
    EXPECT_EQ(out, "Not supported feature! " + path() + " line: 3\n");
    // The slot pass's rename stays in the table; a failed open does not roll it back.
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "Bay 1");
    EXPECT_EQ(g_velm_init, -1);
}

}  // namespace
