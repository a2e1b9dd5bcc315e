#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "bypass/morsk_cfg.h"
#include "harness/capture_stdout.h"
#include "harness/file_size_limit.h"
#include "harness/file_text.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// Runs the writer with the working directory inside the fake machine.
class MorskCfg : public velm::test::MachineTest {
protected:
    // The directory has to exist, and the old one has to be saved, before chdir. The writer uses a
    // relative name, so without the move it would write wherever the tests were started.
    MorskCfg() {
        machine.make_dir("work");
        if (getcwd(saved_cwd_, sizeof saved_cwd_) == nullptr) saved_cwd_[0] = '\0';
        EXPECT_EQ(chdir(machine.path("work").c_str()), 0);
        g_velm_init = 0;  // the tables below stand for an opened library
    }
    // Runs before the base class destroys the machine, so the process has left that directory by
    // then. The working directory belongs to the whole process; later tests would inherit a wrong
    // one.
    ~MorskCfg() override {
        if (saved_cwd_[0] != '\0' && chdir(saved_cwd_) != 0) ADD_FAILURE() << "cannot restore the working directory";
    }

    eth_device_entry &port(const char *name, uint8_t feature, uint8_t seg) {
        eth_device_entry &p = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(p.eth_name, name);
        p.feature = feature;
        p.seg = seg;
        p.bypass_control = 1;
        return p;
    }

    std::string morsk_cfg() const { return velm::test::read_file(machine.path("work/morsk.cfg")); }

    // Counts names that start with a dot as well, so a hidden temporary file would show up.
    int directory_entries(const char *relative) const {
        int entries = 0;
        for (const auto &entry : std::filesystem::directory_iterator(machine.path(relative))) {
            (void)entry;
            ++entries;
        }
        return entries;
    }

    // Empty when the directory could not be read; the destructor then does not try to go back.
    char saved_cwd_[PATH_MAX];
};

TEST_F(MorskCfg, WritesPcieAndI2cRecords) {
    // A PCIe address is written in hexadecimal, bus and device with two digits and the function
    // with one: 0x5e, 0, 2 become 5e, 00, 2.
    eth_device_entry &pcie = port("eth2", FEATURE_A_BYPASS, 8);
    pcie.bus = 0x5e;
    pcie.dev = 0;
    pcie.fun = 2;
    // The I2C bus and its two mux values are decimal and joined by dots, 5.255.255. For an onboard
    // port (type 41) MCU_SEGMENT is the stored value, 3.
    eth_device_entry &onboard = port("eth0", FEATURE_A_BYPASS_I2C, 100);
    onboard.smbios_type = 41;
    onboard.bypass_type = 'H';
    onboard.bypass_bus = 5;
    onboard.bypass_mux1 = 255;
    onboard.bypass_mux2 = 255;
    onboard.bypass_mcu_segment = 3;
    // For a slot port (type 9) MCU_SEGMENT follows from the function: function 3 gives 2, and
    // function 0 of eth5 gives 1.
    eth_device_entry &slot_fun3 = port("eth4", FEATURE_A_BYPASS_I2C, 12);
    slot_fun3.smbios_type = 9;
    slot_fun3.fun = 3;
    slot_fun3.bypass_type = 'B';
    slot_fun3.bypass_bus = 3;
    slot_fun3.bypass_mux1 = 1;
    slot_fun3.bypass_mux2 = 255;
    eth_device_entry &slot_fun0 = port("eth5", FEATURE_A_BYPASS_I2C, 13);
    slot_fun0.smbios_type = 9;
    slot_fun0.bypass_type = 'H';
    eth_device_entry &slot_fun4 = port("eth6", FEATURE_A_BYPASS_I2C, 14);
    slot_fun4.smbios_type = 9;
    slot_fun4.fun = 4;
    slot_fun4.bypass_type = 'X';  // no TYPE line
    port("eth7", FEATURE_A_BYPASS_I2C, 15);  // no slot record: no MCU_SEGMENT line
    port("eth8", FEATURE_A_BYPASS | kFeatureMismatch, 16);  // a flagged feature is not written
    port("eth9", FEATURE_POE, 17);
    port("eth10", FEATURE_A_BYPASS, 18).bypass_control = 0;

    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_OK); }), "");
    // Records stand in table order, not sorted by name, and each ends with a blank line. The
    // closing line has no space after its colon, unlike the TYPE lines inside the records.
    EXPECT_EQ(morsk_cfg(),
              "eth_name: eth2\nSEGMENT: 8\nBUS: 5e\nDEV: 00\nFUN: 2\n\n"
              "eth_name: eth0\nSEGMENT: 100\nTYPE: SYS_I2C\nBUS: 5.255.255\nMCU_SEGMENT: 3\n\n"
              "eth_name: eth4\nSEGMENT: 12\nTYPE: BMC.0.IPMI\nBUS: 3.1.255\nMCU_SEGMENT: 2\n\n"
              "eth_name: eth5\nSEGMENT: 13\nTYPE: SYS_I2C\nBUS: 0.0.0\nMCU_SEGMENT: 1\n\n"
              "eth_name: eth6\nSEGMENT: 14\nBUS: 0.0.0\n\n"
              "eth_name: eth7\nSEGMENT: 15\nBUS: 0.0.0\n\n"
              "TYPE:PCIE\n\n");
}

// Having nothing to write is not an error: the file is still made, with its closing line alone.
TEST_F(MorskCfg, WithoutControllingPortsOnlyTheClosingLine) {
    port("eth0", FEATURE_A_BYPASS, 8).bypass_control = 0;
    ASSERT_EQ(velm_output_morsk_cfg(), VELM_OK);
    EXPECT_EQ(morsk_cfg(), "TYPE:PCIE\n\n");
}

TEST_F(MorskCfg, PortsWithoutASegmentAreLeftOutAndWarnedAbout) {
    port("eth0", FEATURE_A_BYPASS, 8);
    port("eth1", FEATURE_A_BYPASS, kNoSegment);
    port("eth2", FEATURE_A_BYPASS_I2C, kNoSegment);  // left out silently
    std::string out = capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_OK); });
    EXPECT_EQ(morsk_cfg(), "eth_name: eth0\nSEGMENT: 8\nBUS: 00\nDEV: 00\nFUN: 0\n\nTYPE:PCIE\n\n");
    // rfind with position 0 matches only at the start, so the warning must come before the port
    // list.
    EXPECT_EQ(out.rfind("Warning! These segments can't be assigned seg number automatically!\n"
                        "Please add these segments into morsk.cfg manually!\n"
                        "Or you can add -morsk.cfg -F command, and this command will assign those segments from "
                        "segment number 200!\n",
                        0),
              0u)
        << out;
    // The line feed and the space around the name make it match a whole first column, not a part
    // of some other text.
    EXPECT_NE(out.find("\neth1 "), std::string::npos) << out;  // the port without a number
    EXPECT_EQ(out.find("\neth0 "), std::string::npos) << out;
    // Only this run's warning lists just those ports: the next report lists all.
    std::string next = capture_stdout([] { EXPECT_EQ(velm_print_scan_result(nullptr, nullptr, nullptr), VELM_OK); });
    EXPECT_NE(next.find("\neth0 "), std::string::npos) << next;
    EXPECT_NE(next.find("\neth2 "), std::string::npos) << next;
}

TEST_F(MorskCfg, ForcedNumbersCountFrom200AndStopAt254) {
    velm::current_machine_to_change().options.force_flag = true;
    for (int i = 0; i < 56; ++i) port(("eth" + std::to_string(i)).c_str(), FEATURE_A_BYPASS, kNoSegment);
    std::string out = capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_OK); });
    EXPECT_EQ(velm::test::port_at(0).seg, 200);
    EXPECT_EQ(velm::test::port_at(54).seg, 254);
    EXPECT_EQ(velm::test::port_at(55).seg, kNoSegment);  // no number left for the 56th
    std::string file = morsk_cfg();
    EXPECT_NE(file.find("eth_name: eth54\nSEGMENT: 254\n"), std::string::npos);
    EXPECT_EQ(file.find("eth55"), std::string::npos);
    EXPECT_EQ(out.rfind("Warning! These segments", 0), 0u);
}

// With the flag an I2C port gets a number too, instead of being left out. No port is left without
// one, so nothing is printed.
TEST_F(MorskCfg, ForcingLeavesNumberedPortsAlone) {
    velm::current_machine_to_change().options.force_flag = true;
    port("eth0", FEATURE_A_BYPASS, 8);
    port("eth1", FEATURE_A_BYPASS_I2C, kNoSegment);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_OK); }), "");
    EXPECT_EQ(morsk_cfg(), "eth_name: eth0\nSEGMENT: 8\nBUS: 00\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: eth1\nSEGMENT: 200\nBUS: 0.0.0\n\nTYPE:PCIE\n\n");
}

// A name with a control byte would break its record's line, and the control
// tool could not address the interface: left out, named escaped, and no
// forced number spent on it. Forced numbers pass over numbers in use.
TEST_F(MorskCfg, NamesWithControlBytesAreLeftOutAndForcedNumbersSkipTakenOnes) {
    velm::current_machine_to_change().options.force_flag = true;
    port("eth\x1b[2J", FEATURE_A_BYPASS, 8);
    port("lan\n1", FEATURE_A_BYPASS_I2C, kNoSegment);
    port("eth1", FEATURE_A_BYPASS, kNoSegment);
    port("eth2", FEATURE_A_BYPASS, 200);
    std::string out = capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_OK); });
    EXPECT_EQ(out,
              "Warning! eth\\x1b[2J has control characters in its name, it is not written into morsk.cfg!\n"
              "Warning! lan\\x0a1 has control characters in its name, it is not written into morsk.cfg!\n");
    EXPECT_EQ(morsk_cfg(), "eth_name: eth1\nSEGMENT: 201\nBUS: 00\nDEV: 00\nFUN: 0\n\n"
                           "eth_name: eth2\nSEGMENT: 200\nBUS: 00\nDEV: 00\nFUN: 0\n\nTYPE:PCIE\n\n");
    EXPECT_EQ(velm::test::port_at(1).seg, kNoSegment);
}

TEST_F(MorskCfg, AFailedWriteKeepsTheOldFile) {
    machine.write_file("work/morsk.cfg", "old contents\n");
    port("eth0", FEATURE_A_BYPASS, 8);
    velm_status rc;
    {
        // The first line of the record takes 15 bytes, so the limit of 16 is hit in the second
        // line and the write fails partway. The block ends the limit before the checks.
        velm::test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit);
        rc = velm_output_morsk_cfg();
    }
    EXPECT_EQ(rc, VELM_ERR_OPEN_FILE);
    EXPECT_EQ(morsk_cfg(), "old contents\n");
    EXPECT_EQ(directory_entries("work"), 1);  // no temporary file left behind
}

TEST_F(MorskCfg, ADirectoryThatCannotTakeFilesFails) {
    // The process stays in a directory that has been removed, where no file can be created. Unlike
    // missing write permission, this also stops root.
    machine.make_dir("work/gone");
    ASSERT_EQ(chdir(machine.path("work/gone").c_str()), 0);
    ASSERT_EQ(rmdir(machine.path("work/gone").c_str()), 0);
    port("eth0", FEATURE_A_BYPASS, 8);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_ERR_OPEN_FILE); }), "");
}

TEST_F(MorskCfg, ALinkAtMorskCfgIsReplacedNotFollowed) {
    machine.write_file("target", "precious\n");
    machine.make_symlink("work/morsk.cfg", machine.path("target"));
    port("eth0", FEATURE_A_BYPASS, 8);
    ASSERT_EQ(velm_output_morsk_cfg(), VELM_OK);
    struct stat st{};
    // lstat looks at the entry itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat(machine.path("work/morsk.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    std::ifstream target(machine.path("target"));
    std::string line;
    std::getline(target, line);
    EXPECT_EQ(line, "precious");
    EXPECT_EQ(morsk_cfg(), "eth_name: eth0\nSEGMENT: 8\nBUS: 00\nDEV: 00\nFUN: 0\n\nTYPE:PCIE\n\n");
}

// Here the contents can be written and only the last step fails, so the temporary file already
// exists and has to be removed.
TEST_F(MorskCfg, AFailedRenameLeavesNoTemporaryFile) {
    machine.make_dir("work/morsk.cfg/occupied");  // a non-empty directory cannot be renamed over
    port("eth0", FEATURE_A_BYPASS, 8);
    EXPECT_EQ(velm_output_morsk_cfg(), VELM_ERR_OPEN_FILE);
    EXPECT_EQ(directory_entries("work"), 1);  // only the directory that was there
}

// The file gets the rights the user's umask gives new files.
TEST_F(MorskCfg, TheFileFollowsTheUmask) {
    port("eth0", FEATURE_A_BYPASS, 8);
    // A mask of 022 gives 0644 and 027 gives 0640. The second pass replaces the file of the first,
    // so its rights must not be carried over.
    for (mode_t mask : {mode_t{022}, mode_t{027}}) {
        mode_t saved = umask(mask);
        velm_status rc = velm_output_morsk_cfg();
        // Put back before the assertion, which would leave the test and keep the changed mask for
        // later ones.
        umask(saved);
        ASSERT_EQ(rc, VELM_OK);
        struct stat st{};
        ASSERT_EQ(stat(machine.path("work/morsk.cfg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(MorskCfg, NeedsAnOpenLibrary) {
    // Undoes what the constructor set. The check has to come before any file is touched, so
    // morsk.cfg must not exist afterwards.
    g_velm_init = -1;
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_output_morsk_cfg(), VELM_ERR_INIT); }),
              "velm library needs to be initialized before function call.\n");
    EXPECT_FALSE(std::filesystem::exists(machine.path("work/morsk.cfg")));
}

}  // namespace
