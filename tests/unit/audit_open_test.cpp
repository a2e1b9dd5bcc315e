// How the audit opens the library: each line of an input file that would
// stop velm_open becomes an error finding with its file, line and message,
// and is left out; a file that cannot be read is left out whole.

#include <gtest/gtest.h>

#include <string>

#include "audit/audit_open.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "harness/open_watch.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "tables/findings.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::audit::Findings;
using velm::audit::Severity;

class AuditOpen : public velm::test::MachineTest {
protected:
    void name_file(int32_t &flag, char (&name)[VELM_FILE_NAME_SIZE], const std::string &file,
                   const std::string &content) {
        machine.write_file(file, content);
        flag = 1;
        velm::text::copy_text(name, machine.path(file));
    }
};

TEST_F(AuditOpen, ReportsEachFaultyLineAndOpensWithTheRest) {
    name_file(g_config_flag, g_config_file_name, "velm.cfg", "# slots\nSLOT_NAME=\"Slot 9\"\n");
    g_legacy_flag = 1;
    name_file(g_RXM_name_flag, g_RXM_name_file_name, "rxm.cfg", "RXM-Z316 FAST\nRXM-Z317\n");
    Findings findings;
    velm::test::capture_stdout([&] { EXPECT_EQ(velm::audit::open_for_audit(findings), VELM_OK); });
    EXPECT_EQ(g_velm_init, 0);

    ASSERT_EQ(findings.list().size(), 3u);
    const velm::audit::Finding &config = findings.list()[0];
    EXPECT_EQ(config.severity, Severity::error);
    EXPECT_STREQ(config.kind, "config-no-slot");
    EXPECT_EQ(config.file, machine.path("velm.cfg"));
    EXPECT_EQ(config.line, 2);
    EXPECT_EQ(config.message,
              "Can't find SLOT_NAME in SMBIOS type9/41 record! " + machine.path("velm.cfg") + " line: 2");
    const velm::audit::Finding &feature = findings.list()[1];
    EXPECT_STREQ(feature.kind, "input-file");
    EXPECT_EQ(feature.file, machine.path("rxm.cfg"));
    EXPECT_EQ(feature.line, 1);
    EXPECT_EQ(feature.message, "Not supported feature for RXM in " + machine.path("rxm.cfg") + " line 1");
    EXPECT_EQ(findings.list()[2].line, 2);
    EXPECT_EQ(findings.list()[2].message, "can't find feature for RXM in " + machine.path("rxm.cfg") + " file line 2");
    // The options are as they were given.
    EXPECT_EQ(g_config_flag, 1);
    EXPECT_EQ(g_RXM_name_flag, 1);
}

// The open that failed on the missing file read the configuration file
// too: its fault is listed once, before the later file's.
TEST_F(AuditOpen, AFileThatCannotBeReadIsLeftOutAndTheOthersListedOnce) {
    name_file(g_config_flag, g_config_file_name, "velm.cfg", "SLOT_NAME=\"Slot 9\"\n");
    g_legacy_flag = 1;
    g_RXM_name_flag = 1;
    velm::text::copy_text(g_RXM_name_file_name, machine.path("missing.cfg"));
    Findings findings;
    velm::test::capture_stdout([&] { EXPECT_EQ(velm::audit::open_for_audit(findings), VELM_OK); });
    ASSERT_EQ(findings.list().size(), 2u);
    EXPECT_EQ(findings.list()[0].file, machine.path("velm.cfg"));
    EXPECT_EQ(findings.list()[1].file, machine.path("missing.cfg"));
    EXPECT_EQ(findings.list()[1].message, "Error: Open file " + machine.path("missing.cfg") + " failed.");
    EXPECT_EQ(g_RXM_name_flag, 1);
}

// One open: the file read before the one that cannot be read is not read
// again, and the machine the checks audit is that open's.
TEST_F(AuditOpen, AFileThatCannotBeReadCostsNoSecondOpen) {
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", {}, "00:11:22:33:44:00");
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, velm::test::write_slot_override_file(machine, {{9, "Slot 1", "00:1c.0"}}));
    name_file(g_config_flag, g_config_file_name, "velm.cfg",
              "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/NA\"\nSLOT_NAME=\"Slot 9\"\n");
    g_legacy_flag = 1;
    g_RXM_name_flag = 1;
    velm::text::copy_text(g_RXM_name_file_name, machine.path("missing.cfg"));
    velm::test::OpenWatch config(machine.path("velm.cfg"));
    velm::test::OpenWatch slots(g_smbios_file_name);
    Findings findings;
    velm::test::capture_stdout([&] { EXPECT_EQ(velm::audit::open_for_audit(findings), VELM_OK); });
    EXPECT_EQ(config.opens(), 1);
    EXPECT_EQ(slots.opens(), 1);
    ASSERT_EQ(findings.list().size(), 2u);
    EXPECT_EQ(findings.list()[0].line, 3);
    EXPECT_EQ(findings.list()[1].file, machine.path("missing.cfg"));
    EXPECT_EQ(velm::test::port_at(0).panel_name, "LAN1");
}

TEST_F(AuditOpen, AMessageWithoutALineLeavesItOut) {
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, machine.path("missing.cfg"));
    Findings findings;
    velm::test::capture_stdout([&] { EXPECT_EQ(velm::audit::open_for_audit(findings), VELM_OK); });
    ASSERT_EQ(findings.list().size(), 1u);
    EXPECT_EQ(findings.list()[0].line, 0);
    EXPECT_EQ(findings.list()[0].message, "Error: Open file " + machine.path("missing.cfg") + " failed.");
}

// Without the machine there is nothing to audit: velm_open's own code.
TEST_F(AuditOpen, AMachineThatCannotBeReadIsNoFinding) {
    machine.remove("sys/class/net");
    Findings findings;
    velm::test::capture_stdout([&] { EXPECT_EQ(velm::audit::open_for_audit(findings), VELM_ERR_OPEN_DIR); });
    EXPECT_TRUE(findings.list().empty());
    EXPECT_EQ(g_velm_init, -1);
}

}  // namespace
