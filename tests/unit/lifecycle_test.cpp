/*
 * Takes the library through open, use, close and reopen on a small machine made of files, and
 * checks what each step leaves behind. Callers set global switches and file names; an open copies
 * them into its options, checks the environment, fills the port and slot tables and counts them.
 * Operations then work from that machine until a close, and refuse with VELM_ERR_INIT when the
 * library isn't open. An open needs no close before it, and a failed one can leave filled tables
 * behind, so several tests look for remains of an earlier open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "harness/open_watch.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "lifecycle/version_numbers.h"
#include "pipeline/pipeline.h"
#include "sys/handles.h"
#include "tables/findings.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

using velm::test::capture_stdout;

namespace {

class Lifecycle : public velm::test::MachineTest {};

// g_velm_init is 0 while the library is open and -1 while it is closed. The other tests read the
// same two values.
TEST_F(Lifecycle, OpenOverAMinimalMachineOpensTheLibrary) {
    EXPECT_EQ(velm_open(), VELM_OK);
    EXPECT_EQ(g_velm_init, 0);
    EXPECT_EQ(require_open(), VELM_OK);
    EXPECT_EQ(velm_close(), VELM_OK);
    EXPECT_EQ(g_velm_init, -1);
}

// The settings are copied when the open starts: a program that changes them
// afterwards changes nothing of that open, and a name buffer filled to its
// last byte is read no further.
TEST_F(Lifecycle, TheOpenKeepsTheSettingsItStartedWith) {
    // This interface makes the novlan setting visible: br0 is printed when the setting is off and
    // left out when it is on.
    machine.add_virtual_nic("br0", "00:00:00:00:00:01");
    g_novlan = 0;
    g_config_flag = 0;
    // Fills the buffer with no terminating NUL, so the copy has to stop at the buffer's size and
    // not search for the end. The config flag is off, so the open doesn't try to read a file of
    // that name.
    std::memset(g_config_file_name, 'c', VELM_FILE_NAME_SIZE);
    ASSERT_EQ(velm_open(), VELM_OK);
    // Changed between the open and the print. The br0 expected in the output below shows that
    // printing uses the copied options and not these globals.
    g_novlan = 1;
    g_force_flag = 1;
    const velm::Options &options = velm::current_machine().options;
    EXPECT_FALSE(options.novlan);
    EXPECT_FALSE(options.force_flag);
    EXPECT_EQ(options.config_file_name, std::string(VELM_FILE_NAME_SIZE, 'c'));
    EXPECT_NE(capture_stdout([] { EXPECT_EQ(velm_print_scan_result(nullptr, nullptr, nullptr), VELM_OK); }).find("br0"),
              std::string::npos);

    ASSERT_EQ(velm_open(), VELM_OK);  // the next open takes the new ones
    EXPECT_TRUE(velm::current_machine().options.novlan);
    EXPECT_TRUE(velm::current_machine().options.force_flag);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_print_scan_result(nullptr, nullptr, nullptr), VELM_OK); }).find("br0"),
              std::string::npos);
    EXPECT_EQ(velm_close(), VELM_OK);
}

// Each setting lands in its own field of the copy.
TEST(OptionsFromSettings, CopyEverySettingIntoItsField) {
    velm::test::reset_library_state();
    // Pairs a global with the field it belongs to. The pointer to member lets one loop check the
    // fields by table, so a new flag needs one more row.
    struct Flag {
        int32_t *setting;
        bool velm::Options::*option;
    };
    const Flag flags[] = {
        {&g_config_flag, &velm::Options::config_flag}, {&g_legacy_flag, &velm::Options::legacy_flag},
        {&g_force_flag, &velm::Options::force_flag},   {&g_RXM_name_flag, &velm::Options::RXM_name_flag},
        {&g_smbios_flag, &velm::Options::smbios_flag}, {&g_sort_slotname, &velm::Options::sort_slotname},
        {&g_vm_bypass, &velm::Options::vm_bypass},     {&g_diag, &velm::Options::diag},
        {&g_dmi_dump, &velm::Options::dmi_dump},       {&g_novlan, &velm::Options::novlan},
    };
    // One setting is on at a time, and all ten fields are compared with it. Two fields that were
    // swapped, or one setting copied into two fields, would fail; setting all of them at once
    // would hide that.
    for (const Flag &flag : flags) {
        *flag.setting = 1;
        velm::Options options = velm::options_from_settings();
        for (const Flag &other : flags) EXPECT_EQ(options.*other.option, other.setting == flag.setting);
        *flag.setting = 0;
    }
    // The same pairing for the file names.
    struct File {
        char *setting;
        std::string velm::Options::*option;
        const char *name;
    };
    const File files[] = {
        {g_config_file_name, &velm::Options::config_file_name, "a.cfg"},
        {g_RXM_name_file_name, &velm::Options::RXM_name_file_name, "b.cfg"},
        {g_smbios_file_name, &velm::Options::smbios_file_name, "c.cfg"},
        {g_entry_point_file, &velm::Options::entry_point_file, "d.bin"},
        {g_dmi_file, &velm::Options::dmi_file, "e.bin"},
        {g_dmi_dump_file, &velm::Options::dmi_dump_file, "f.bin"},
    };
    // The names are all set together, which is enough here: they differ from each other, so a name
    // in the wrong field shows up.
    for (const File &file : files) velm::text::copy_text(file.setting, VELM_FILE_NAME_SIZE, file.name);
    velm::Options options = velm::options_from_settings();
    for (const File &file : files) EXPECT_EQ(options.*file.option, file.name);
    // This test has no fixture, so it clears the file names itself before another test reads the
    // settings.
    velm::test::reset_library_state();
}

// Three ports, each in a slot of the override file; a reopen sees fewer.
class Reopen : public Lifecycle {
protected:
    // Port i sits behind the bridge 00:1c.i, and its slot record names the bridge's address, not
    // the port's own. The index also goes into the function number and the last byte of the MAC
    // address, so the loop must stay within 0 to 7.
    Reopen() {
        for (int i = 0; i < 3; ++i) {
            std::string n = std::to_string(i);
            machine.add_pci_nic("eth" + n, "00:1c." + n + "/0" + n + ":00.0", {}, "00:11:22:33:44:0" + n);
            records.push_back({9, "Slot " + n, "00:1c." + n});
        }
        // Makes the open take the slots from the override file that use_records() writes.
        g_smbios_flag = 1;
        use_records(3);
    }

    // Writes an override file with the first records and points the setting at it. The count must
    // not exceed the number of records, and the call has to come before the open, which copies the
    // file name when it starts.
    void use_records(size_t count) {
        std::vector<velm::test::SlotRecord> used(records.begin(), records.begin() + static_cast<long>(count));
        velm::text::copy_text(g_smbios_file_name, velm::test::write_slot_override_file(machine, used));
    }

    // The full list, kept so that a test can write a shorter file later.
    std::vector<velm::test::SlotRecord> records;
};

// The second open finds one port and one slot where the first found three of each. The tables must
// shrink to that and hold no rows of the first open.
TEST_F(Reopen, EntriesPastTheCountsAreZeroAfterASmallerMachine) {
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_EQ(velm::test::machine_state().ports.size(), 3u);
    ASSERT_EQ(velm::test::machine_state().slots.size(), 3u);
    // Planted to show that the counter is computed again: this machine has no onboard ports, so 0
    // is expected below.
    velm::test::machine_state().info.onboard_number = 7;  // counters start from zero on every open

    machine.remove("sys/class/net/eth1");
    machine.remove("sys/class/net/eth2");
    use_records(1);
    ASSERT_EQ(velm_open(), VELM_OK);
    EXPECT_EQ(velm::test::machine_state().ports.size(), 1u);
    EXPECT_EQ(velm::test::machine_state().slots.size(), 1u);
    EXPECT_EQ(velm::test::machine_state().info.onboard_number, 0u);
    EXPECT_EQ(velm::test::machine_state().info.slot_number, 1u);
    EXPECT_EQ(velm::test::port_at(0).slot_name, "Slot 0");
    EXPECT_EQ(velm::test::machine_state().ports.size(), 1u);  // nothing of the open before
    EXPECT_EQ(velm::test::machine_state().slots.size(), 1u);
}

// An open that fails after the scan leaves its tables filled; the next one
// builds its machine anew.
TEST_F(Reopen, AfterAFailedOpenTooNothingOfTheOpenBeforeStays) {
    // WARP is not an accepted feature, so the open fails with a format error while it applies the
    // configuration, after the ports were found.
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot 0\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/WARP\"\n");
    g_config_flag = 1;
    velm::text::copy_text(g_config_file_name, machine.path("velm.cfg"));
    // Inside the lambda, ASSERT leaves just the lambda, so the lines below run even if it fails.
    capture_stdout([] { ASSERT_EQ(velm_open(), VELM_ERR_CONF_FILE_FORMAT); });
    // The premise of the test: if the failed open left nothing behind, the checks after the next
    // one would prove little.
    ASSERT_EQ(velm::test::machine_state().ports.size(), 3u);

    g_config_flag = 0;
    // eth1 is what remains. It was second in the failed open and has to be first now, so a
    // leftover first row would be noticed.
    machine.remove("sys/class/net/eth0");
    machine.remove("sys/class/net/eth2");
    use_records(2);
    ASSERT_EQ(velm_open(), VELM_OK);
    EXPECT_EQ(velm::test::machine_state().ports.size(), 1u);
    EXPECT_EQ(velm::test::port_at(0).eth_name, "eth1");
    // The default name with its mark, not one from the configuration, which is switched off for
    // this open.
    EXPECT_EQ(velm::test::port_at(0).panel_name, "1 (*)");
    EXPECT_EQ(velm::test::machine_state().ports.size(), 1u);  // nothing of the open before
    // Both records stay in the table although the slot of eth0 has no port any more.
    EXPECT_EQ(velm::test::machine_state().slots.size(), 2u);
}

// An open builds its machine anew: entries the machine before it held, far
// past what this one finds, are neither read nor kept.
TEST_F(Reopen, AnOpenKeepsNothingOfTheMachineBefore) {
    // Put far past the three entries the open will find, where a table that was merely overwritten
    // from the start would still hold them.
    velm::text::copy_text(velm::test::port_at(300).eth_name, "planted");
    velm::text::copy_text(velm::test::slot_at(300).slot_name, "planted");
    ASSERT_EQ(velm_open(), VELM_OK);
    std::string out = capture_stdout([] { EXPECT_EQ(velm_print_scan_result(nullptr, nullptr, nullptr), VELM_OK); });
    EXPECT_EQ(out.find("planted"), std::string::npos) << out;
    // Shows that a real listing was printed. Without this, empty output would pass the check for
    // "planted" as well.
    EXPECT_NE(out.find("eth2 "), std::string::npos) << out;
    EXPECT_EQ(velm::test::machine_state().ports.size(), 3u);
    EXPECT_EQ(velm::test::machine_state().slots.size(), 3u);
}

// Both passes over the configuration file work from one reading of it.
TEST_F(Lifecycle, TheConfigurationFileIsOpenedOncePerOpen) {
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", {}, "00:11:22:33:44:00");
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, velm::test::write_slot_override_file(machine, {{9, "Slot 1", "00:1c.0"}}));
    // The second block uses the name that the first one gives. It can match only if the renaming
    // is done before the names and features are applied, which is why the file is gone through
    // twice.
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"Bay\"\n"
                                   "SLOT_NAME=\"Bay\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/NA\"\n");
    g_config_flag = 1;
    velm::text::copy_text(g_config_file_name, machine.path("velm.cfg"));

    // Created after the file is written and before the open, so what it counts is the library's
    // own reading.
    velm::test::OpenWatch watch(machine.path("velm.cfg"));
    ASSERT_EQ(velm_open(), VELM_OK);
    // Slot and panel name together show that both passes took effect; a count of one would mean
    // little if one of them had been skipped.
    EXPECT_EQ(velm::test::port_at(0).slot_name, "Bay");
    EXPECT_EQ(velm::test::port_at(0).panel_name, "LAN1");
    EXPECT_EQ(watch.opens(), 1);
}

TEST_F(Lifecycle, MissingClassNetStopsBeforeTheTables) {
    machine.remove("sys/class/net");
    // A mark in the table. It survives because the environment check fails before the open starts
    // a new machine.
    velm::test::port_at(0).bus = 9;
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_OPEN_DIR); });
    EXPECT_EQ(out, "/sys/class/net folder do not exist or can't access. Please check your environment\n");
    EXPECT_EQ(velm::test::port_at(0).bus, 9);  // untouched
    EXPECT_EQ(g_velm_init, -1);
}

TEST_F(Lifecycle, MissingPciRootIsTheSecondCheck) {
    machine.remove("sys/devices/pci0000:00");
    // With debug messages on, the line about /sys/class/net comes first, which proves the order of
    // the two checks.
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_OPEN_DIR); });
    EXPECT_EQ(out,
              "Folder /sys/class/net exist\n"
              "/sys/devices/pci0000:00 folder do not exist or can't access. Please check your environment\n");
}

// Calls the check alone, so the output holds just its own two lines and none from the rest of an
// open.
TEST_F(Lifecycle, EnvironmentCheckTracesInDebugMode) {
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(check_environment(), VELM_OK); });
    EXPECT_EQ(out, "Folder /sys/class/net exist\nFolder /sys/devices/pci0000:00 exist\n");
}

// The switch is on and the file is missing. The open doesn't go on without the slots: it prints
// the file's name, returns the error and leaves the library closed.
TEST_F(Lifecycle, AnUnreadableSlotOverrideFileEndsTheOpen) {
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, machine.path("missing.cfg"));
    std::string out = capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_OPEN_FILE); });
    EXPECT_EQ(out, "Error: Open file " + machine.path("missing.cfg") + " failed.\n");
    EXPECT_EQ(g_velm_init, -1);
}

// A file that cannot be read ends the open with its reader's code; while an
// audit opens the library it is the reader's finding instead, with the line
// velm prints about it, even with the library's messages off.
TEST_F(Lifecycle, AnUnreadableInputFileFailsTheOpenOrIsTheAuditsFinding) {
    // Messages are off for both opens, so the empty outputs below compare like with like: the
    // first reports by its code, the second by its finding.
    velm_set_message_level(0);
    g_smbios_flag = 1;
    velm::text::copy_text(g_smbios_file_name, machine.path("missing.cfg"));
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_open(), VELM_ERR_OPEN_FILE); }), "");
    EXPECT_EQ(g_velm_init, -1);

    // The second argument opens the library for an audit. The same missing file then gives VELM_OK
    // and an entry in input_findings.
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(open_machine(velm::options_from_settings(), true), VELM_OK); }), "");
    const velm::audit::Findings &findings = velm::current_machine().input_findings;
    ASSERT_EQ(findings.list().size(), 1u);
    EXPECT_EQ(findings.list()[0].file, machine.path("missing.cfg"));
    EXPECT_EQ(findings.list()[0].line, 0);
    // The same text as velm_open() prints with messages on, but without the newline.
    EXPECT_EQ(findings.list()[0].message, "Error: Open file " + machine.path("missing.cfg") + " failed.");
    EXPECT_TRUE(velm::current_machine().options.smbios_flag);  // as given
}

// Both switches are on, and vm_bypass must not keep the override file from being read: its one
// slot has to reach the table and be counted.
TEST_F(Lifecycle, TheSlotOverrideFileIsReadEvenWithVm) {
    machine.write_file("smbios.cfg", "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n");
    g_smbios_flag = 1;
    g_vm_bypass = 1;
    velm::text::copy_text(g_smbios_file_name, machine.path("smbios.cfg"));
    ASSERT_EQ(velm_open(), VELM_OK);
    EXPECT_EQ(velm::test::machine_state().slots.size(), 1u);
    EXPECT_EQ(velm::test::slot_at(0).slot_name, "Slot 1");
    EXPECT_EQ(velm::test::machine_state().info.slot_number, 1u);  // counted at the end of the open
}

// Each of these operations gives the same message and code. The null and "x" arguments don't
// matter, as the state is checked first.
TEST_F(Lifecycle, OperationsRefuseAClosedLibrary) {
    const char *message = "velm library needs to be initialized before function call.\n";
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_print_scan_result(nullptr, nullptr, nullptr), VELM_ERR_INIT); }),
              message);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_fprint_scan_result("x"), VELM_ERR_INIT); }), message);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_ERR_INIT); }), message);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_print_system_info(), VELM_ERR_INIT); }), message);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_print_supported_RXM(), VELM_ERR_INIT); }), message);

    // After a close, too.
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_EQ(velm_close(), VELM_OK);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_print_system_info(), VELM_ERR_INIT); }), message);
}

// A close without an open is an error and not a silent success, and it must leave the state at -1
// so that a later open works as usual.
TEST_F(Lifecycle, CloseWhenNotOpenFailsAndStaysClosed) {
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_close(), VELM_ERR_INIT); }),
              "velm library needs to be initialized before function call.\n");
    EXPECT_EQ(g_velm_init, -1);
}

TEST_F(Lifecycle, LevelZeroSilencesTheLibraryButCodesStillCome) {
    EXPECT_EQ(velm_set_message_level(0), VELM_OK);
    // Makes the open fail as well, so two different errors have to stay silent and still return
    // their codes.
    machine.remove("sys/class/net");
    std::string out = capture_stdout([] {
        EXPECT_EQ(velm_close(), VELM_ERR_INIT);
        EXPECT_EQ(velm_open(), VELM_ERR_OPEN_DIR);
    });
    EXPECT_EQ(out, "");
}

// Level 2 turns both switches on. An open and a close must leave them alone, as they belong to the
// caller and not to the open machine.
TEST_F(Lifecycle, SwitchesSurviveCloseAndReopen) {
    velm_set_message_level(2);
    ASSERT_EQ(velm_open(), VELM_OK);
    velm_close();
    EXPECT_EQ(g_error_message_open, 1);
    EXPECT_EQ(g_debug_message_open, 1);
}

// The switches before the call are part of a case, because an invalid level leaves one of them as
// it was.
struct LevelCase {
    int32_t level;
    int32_t error_before, debug_before;
    int32_t error_after, debug_after;
    velm_status result;
    const char *out;
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << "level " << c.level; }

class MessageLevel : public ::testing::TestWithParam<LevelCase> {};

// Sets the switches directly, so the result doesn't depend on an earlier level. The reset at the
// end is needed because this fixture doesn't derive from MachineTest.
TEST_P(MessageLevel, SetsTheTwoSwitches) {
    const LevelCase &c = GetParam();
    g_error_message_open = c.error_before;
    g_debug_message_open = c.debug_before;
    std::string out = capture_stdout([&] { EXPECT_EQ(velm_set_message_level(c.level), c.result); });
    EXPECT_EQ(g_error_message_open, c.error_after);
    EXPECT_EQ(g_debug_message_open, c.debug_after);
    EXPECT_EQ(out, c.out);
    velm::test::reset_library_state();
}

const char *kOutOfRange = "Error: Parameter msg_level out of range.\n";

// Levels 3 and -1 start with debug at 1 and 0 and keep it, which shows that it is really
// untouched. Both start with errors off and still print the message, so the error switch has to be
// turned on before the message is written.
INSTANTIATE_TEST_SUITE_P(Levels, MessageLevel,
                         ::testing::Values(LevelCase{0, 1, 1, 0, 0, VELM_OK, ""}, LevelCase{1, 0, 1, 1, 0, VELM_OK, ""},
                                           LevelCase{2, 0, 0, 1, 1, VELM_OK, ""},
                                           // Out of range: errors forced on, debug untouched.
                                           LevelCase{3, 0, 1, 1, 1, VELM_ERR_PARAM_OUT_OF_BOUND, kOutOfRange},
                                           LevelCase{-1, 0, 0, 1, 0, VELM_ERR_PARAM_OUT_OF_BOUND, kOutOfRange}));

TEST(LibVersion, GivesTheBuildsVersion) {
    uint8_t major = 0, minor = 0;
    EXPECT_EQ(velm_get_lib_version(&major, &minor), VELM_OK);
    EXPECT_EQ(major, VELM_LIBRARY_VERSION_MAJOR);
    EXPECT_EQ(minor, VELM_LIBRARY_VERSION_MINOR);
}

// Both pointers are checked before either is written: the valid one still holds 77 after each
// call. The message is the same whichever pointer is missing, so it appears twice.
TEST(LibVersion, AMissingPointerStoresNothing) {
    velm::test::reset_library_state();
    uint8_t major = 77;
    uint8_t minor = 77;
    std::string out = capture_stdout([&] {
        EXPECT_EQ(velm_get_lib_version(&major, nullptr), VELM_ERR_PARAM_NULL_POINTER);
        EXPECT_EQ(velm_get_lib_version(nullptr, &minor), VELM_ERR_PARAM_NULL_POINTER);
    });
    EXPECT_EQ(major, 77);
    EXPECT_EQ(minor, 77);
    EXPECT_EQ(out, "Error: *major, *minor is NULL pointer\nError: *major, *minor is NULL pointer\n");
}

class SystemCounts : public velm::test::MachineTest {};

// The two counts are taken from different tables. Onboard counts ports of type 41 with a slot
// name, so two ports on LAN1 give 2. Slots counts named entries of type 9, so Slot 1 and Slot 2
// give 2, and the LAN1 entry isn't among them.
TEST_F(SystemCounts, CountOnboardPortsAndNamedSystemSlots) {
    auto port = [](int i, const char *slot, uint8_t type) {
        velm::text::copy_text(velm::test::port_at(i).slot_name, slot);
        velm::test::port_at(i).smbios_type = type;
    };
    port(0, "LAN1", 41);
    port(1, "LAN1", 41);
    port(2, "", 41);      // no slot name: not counted
    port(3, "Slot 1", 9);
    // Sets the number of ports in use after they were filled by index; the count works on the
    // table of that size.
    velm::test::set_port_count(4);

    auto slot = [](int i, const char *name, uint8_t type) {
        velm::text::copy_text(velm::test::slot_at(i).slot_name, name);
        velm::test::slot_at(i).type = type;
    };
    slot(0, "LAN1", 41);
    slot(1, "Slot 1", 9);
    slot(2, "", 9);  // emptied by a join
    slot(3, "Slot 2", 9);
    velm::test::set_slot_count(4);
    // A wrong value left in place on purpose: the result has to replace it, not add to it.
    velm::test::machine_state().info.onboard_number = 99;

    velm::test::machine_state().info = velm_get_system_info(velm::test::machine_state());
    EXPECT_EQ(velm::test::machine_state().info.onboard_number, 2u);
    EXPECT_EQ(velm::test::machine_state().info.slot_number, 2u);
}

}  // namespace
