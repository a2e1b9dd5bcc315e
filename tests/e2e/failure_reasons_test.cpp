// Why a run could not use a file, or found no SMBIOS data: one line of the
// command's own on standard error (`velm: PATH: REASON`), besides what it
// printed before, which stays as it was, status included.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

using velm::test::CommandResult;
using velm::test::EntryForm;
using velm::test::FakeMachine;

const std::string kOpenFile = "Error: VELM_ERR_OPEN_FILE (0x80)\n";
const std::string kOpenDir = "Error: VELM_ERR_OPEN_DIR (0x98)\n";
const std::string kEmptyReport = velm::test::kReportHeader + velm::test::kReportLegend;

// --- Files the user named ------------------------------------------------------

struct FileCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    const char *cwd = "work";
    bool slot_records = true;  // with the appliance's slot override file
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

// The appliance with work/ holding a directory, a morsk/ directory whose
// morsk.cfg is a directory, and a links/ directory where the file of the
// USB adapter's name is a directory. The slot records come from a file, so
// no firmware search is made.
class WorkDirectory : public velm::test::ApplianceFixture {
protected:
    WorkDirectory() {
        machine.make_dir("work/a_directory");
        machine.make_dir("work/morsk/morsk.cfg");
        machine.make_dir("work/links/10-velm-usbp1.link");
    }
};

class FileFailure : public WorkDirectory, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileFailure, SaysWhyOnStandardError) {
    const FileCase &c = GetParam();
    std::vector<std::string> args = c.args;
    if (c.slot_records) {
        args.push_back("-smbios_cfg");
        args.push_back(slot_file);
    }
    CommandResult r = velm::test::run_velm(machine.root(), args, machine.path(c.cwd));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

std::string open_failed(const std::string &shown) { return "Error: Open file " + shown + " failed.\n" + kOpenFile; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFailure,
    ::testing::Values(
        FileCase{"config_missing", {"-a", "-config", "missing.cfg"}, open_failed("missing.cfg"),
                 "velm: missing.cfg: No such file or directory\n", 128},
        FileCase{"config_is_a_directory", {"-a", "-config", "a_directory"}, open_failed("a_directory"),
                 "velm: a_directory: Is a directory\n", 128},
        FileCase{"config_a_device", {"-a", "-config", "/dev/zero"}, open_failed("/dev/zero"),
                 "velm: /dev/zero: No such device\n", 128},
        FileCase{"module_name_file_missing", {"-a", "-legacy", "-sys_RXM_cfg", "no/rxm.cfg"}, open_failed("no/rxm.cfg"),
                 "velm: no/rxm.cfg: No such file or directory\n", 128},
        FileCase{"slot_override_file_missing", {"-sysinfo", "-smbios_cfg", "none.cfg"}, open_failed("none.cfg"),
                 "velm: none.cfg: No such file or directory\n", 128, "work", false},
        // The path is outside text: printed escaped, as the library's line prints it.
        FileCase{"path_with_control_bytes", {"-a", "-config", "new\nline\x1b[2J.cfg"},
                 open_failed("new\\x0aline\\x1b[2J.cfg"),
                 "velm: new\\x0aline\\x1b[2J.cfg: No such file or directory\n", 128},
        FileCase{"report_into_a_missing_directory", {"-o", "no/such/report.txt"}, kOpenFile,
                 "velm: no/such/report.txt: No such file or directory\n", 128},
        FileCase{"report_at_a_directory", {"-o", "a_directory"}, kOpenFile, "velm: a_directory: Is a directory\n", 128},
        // morsk.cfg goes into the working directory.
        FileCase{"morsk_cfg_at_a_directory", {"-morsk.cfg"}, kOpenFile, "velm: morsk.cfg: Is a directory\n", 128,
                 "work/morsk"},
        FileCase{"link_directory_missing", {"-link", "no/such/directory"}, kOpenDir,
                 "cannot open the directory no/such/directory\n"
                 "velm: no/such/directory: No such file or directory\n",
                 152},
        FileCase{"link_file_at_a_directory", {"-link", "links"}, kOpenFile,
                 "eth4: no .link file: velm has no name for it\n"
                 "eth6: no .link file: velm has no name for it\n"
                 "cannot write links/10-velm-usbp1.link: Is a directory\n"
                 "velm: links/10-velm-usbp1.link: Is a directory\n",
                 128}),
    [](const ::testing::TestParamInfo<FileCase> &p) { return std::string(p.param.name); });

// A run that succeeds says nothing of the kind.
TEST_F(WorkDirectory, NothingWhenEveryFileOpens) {
    machine.write_file("work/velm.cfg", velm::test::appliance_config());
    CommandResult r = run({"-o", machine.path("work/report.txt"), "-config", machine.path("work/velm.cfg")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("velm: "), std::string::npos) << r.err;
}

// -diag's files are the user's too; the run goes on without slot records, as before.
TEST(DiagFileFailure, SaysWhichFileAndWhy) {
    FakeMachine machine;
    velm::test::build_smbios_sources_machine(machine);
    machine.make_dir("work/a_directory");
    struct Case {
        std::vector<std::string> args;
        std::string out_start;
        std::string err;
    };
    for (const Case &c : {
             Case{{"-sysinfo", "-diag", "none.bin", "dmi.bin"}, "1Can't get none.bin\n",
                  "velm: none.bin: No such file or directory\n"},
             Case{{"-sysinfo", "-diag", "ep.bin", "a_directory"}, "2Can't get a_directory\n",
                  "velm: a_directory: Is a directory\n"},
         }) {
        CommandResult r = velm::test::run_velm(machine.root(), c.args, machine.path("work"));
        EXPECT_EQ(r.out, c.out_start + "Onboard_cnt: 0\nSlot_cnt: 0\n") << c.args[2];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 0);
    }
}

// --- No SMBIOS data --------------------------------------------------------------

struct SmbiosCase {
    const char *name;
    void (*build)(FakeMachine &machine);
    std::vector<std::string> args;
    std::string out;
    std::string err;  // the whole of standard error
};

void PrintTo(const SmbiosCase &c, std::ostream *os) { *os << c.name; }

class NoSmbiosData : public ::testing::TestWithParam<SmbiosCase> {};

TEST_P(NoSmbiosData, SaysWhatWasTriedAndWhy) {
    const SmbiosCase &c = GetParam();
    FakeMachine machine;
    c.build(machine);
    CommandResult r = velm::test::run_velm(machine.root(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
}

const std::vector<uint8_t> kTable =
    velm::test::smbios_table({velm::test::system_slot("Slot 1", 3, 0, 0), velm::test::end_of_table()});

void nothing(FakeMachine &) {}
// Memory holds no entry point; the kernel's copy of the table is a directory.
void table_a_directory(FakeMachine &m) {
    velm::test::write_physical_memory(m, velm::test::kLegacyWindow, {0});
    velm::test::place_in_sysfs(m, EntryForm::v3, kTable);
    m.remove("sys/firmware/dmi/tables/DMI");
    m.make_dir("sys/firmware/dmi/tables/DMI");
}
// Both sources hold an entry point whose checksum is wrong; the memory scan
// goes on past the candidate, and finds none.
void wrong_checksums(FakeMachine &m) {
    velm::test::write_physical_memory(m, velm::test::kLegacyWindow,
                                      velm::test::entry_point(EntryForm::v3, 0xE1000, 0x100,
                                                              velm::test::Checksum::wrong));
    velm::test::place_in_sysfs(m, EntryForm::v3, kTable);
    m.write_bytes("sys/firmware/dmi/tables/smbios_entry_point",
                  velm::test::entry_point(EntryForm::v3, 0, static_cast<uint32_t>(kTable.size()),
                                          velm::test::Checksum::wrong));
}
void in_sysfs(FakeMachine &m) { velm::test::place_in_sysfs(m, EntryForm::v3, kTable); }
// A table without one slot record is data all the same.
void no_slot_records_in_sysfs(FakeMachine &m) {
    velm::test::place_in_sysfs(
        m, EntryForm::v3, velm::test::smbios_table({velm::test::other_structure(1), velm::test::end_of_table()}));
}

const std::string kNeither =
    "velm: no SMBIOS data: /dev/mem: No such file or directory, "
    "/sys/firmware/dmi/tables/smbios_entry_point: No such file or directory\n";
const std::string kBadChecksum = "SMBIOS3 entry point structure checksum is NOT 0!\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSmbiosData,
    ::testing::Values(
        SmbiosCase{"neither_source", nothing, {"-a"}, kEmptyReport, kNeither},
        // The command's own line: printed at every message level, and for the
        // operations whose standard output is data.
        SmbiosCase{"at_message_level_0", nothing, {"-a", "-ML", "0"}, kEmptyReport, kNeither},
        SmbiosCase{"ipbatch", nothing, {"-ipbatch"}, "", kNeither},
        SmbiosCase{"table_a_directory", table_a_directory, {"-a"}, kEmptyReport,
                   "velm: no SMBIOS data: /dev/mem: no valid SMBIOS table, "
                   "/sys/firmware/dmi/tables/DMI: Is a directory\n"},
        SmbiosCase{"wrong_checksums", wrong_checksums, {"-a"}, kBadChecksum + kBadChecksum + kEmptyReport,
                   "velm: no SMBIOS data: /dev/mem: no valid SMBIOS table, "
                   "/sys/firmware/dmi/tables: wrong entry point checksum\n"},
        // Found, or not looked for: nothing to say.
        SmbiosCase{"found_in_sysfs", in_sysfs, {"-a"}, kEmptyReport, ""},
        SmbiosCase{"found_without_slot_records", no_slot_records_in_sysfs, {"-a"}, kEmptyReport, ""},
        SmbiosCase{"vm", nothing, {"-a", "-vm"}, kEmptyReport, ""},
        // A table cut short by a bad structure gave its first records.
        SmbiosCase{"records_before_a_bad_structure", velm::test::build_smbios_sources_machine, {"-a"},
                   "SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n" + kEmptyReport,
                   ""}),
    [](const ::testing::TestParamInfo<SmbiosCase> &p) { return std::string(p.param.name); });

}  // namespace
