// -dmi_dump: the SMBIOS data of one dmidecode --dump-bin file, read as the
// -diag pair is read: the same slots, the same messages, the same statuses,
// the same precedence.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "smbios/entry_point.h"

namespace {

using velm::test::CommandResult;
using velm::test::EntryForm;
using velm::test::FakeMachine;
using velm::test::run_velm;

// Every good dump and pair here is built from this one table, so their outputs can be compared
// directly. The numbers after a name are bus, device and function: LAN2's 0, 0x1f, 6 is what
// dmidecode prints as 0000:00:1f.6. The end-of-table record must stay last.
std::vector<uint8_t> appliance_table() {
    using namespace velm::test;
    return smbios_table({onboard_device("LAN1", 0, 0x19, 0), onboard_device("LAN2", 0, 0x1f, 6),
                         system_slot("Slot 1", 0, 0x1c, 0), system_slot("Slot 2", 0, 0x1d, 0), end_of_table()});
}

// Runs each test once per entry point form. The fixture holds the same table twice, as an entry
// point file plus a table file for -diag and as the single file hand.bin for -dmi_dump, so any
// difference in output comes from how the data was read.
class DmiDump : public ::testing::TestWithParam<EntryForm> {
protected:
    DmiDump() {
        velm::test::build_appliance(machine);
        pair = velm::test::write_diag_files(machine, GetParam(), appliance_table());
        machine.write_bytes("hand.bin", velm::test::dmi_dump(GetParam(), appliance_table()));
    }

    // The last argument is the working directory. With the machine's root there, bare names such
    // as hand.bin and made.bin resolve to the files the fixture wrote.
    CommandResult run(const std::vector<std::string> &args) { return run_velm(machine.root(), args, machine.root()); }
    CommandResult from_pair(const char *operation) { return run({operation, "-diag", pair.first, pair.second}); }

    FakeMachine machine;
    std::pair<std::string, std::string> pair;
};

TEST_P(DmiDump, AHandMadeDumpGivesWhatItsPairGives) {
    for (const char *operation : {"-sysinfo", "-a"}) {
        CommandResult pair_result = from_pair(operation);
        CommandResult dump_result = run({operation, "-dmi_dump", "hand.bin"});
        EXPECT_EQ(dump_result.out, pair_result.out);
        EXPECT_EQ(dump_result.status, 0);
    }
    // Equal outputs alone would also pass if neither option found a slot, so this pins one line
    // that needs the slot records and the module behind them.
    EXPECT_NE(from_pair("-sysinfo").out.find("Slot 1: RXM-Z317\n"), std::string::npos);
}

// dmidecode reads the hand-made dump as a dump of its own: the layout is
// the one it writes.
TEST_P(DmiDump, DmidecodeReadsTheHandMadeDump) {
    if (!std::filesystem::exists("/usr/sbin/dmidecode")) GTEST_SKIP() << "dmidecode is not installed";
    // The first list element is argv[0], not an option. Types 9 and 41 are the system slots and
    // the extended onboard devices, the two kinds of record the table holds.
    CommandResult r = velm::test::run_program(
        "/usr/sbin/dmidecode", {"dmidecode", "--from-dump", machine.path("hand.bin"), "-t", "9", "-t", "41"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The leading tab and trailing newline make these whole-line matches: "\tDesignation: " cannot
    // match inside "Reference Designation: ", where a space comes before the word.
    for (const char *line : {"\tDesignation: Slot 1\n", "\tBus Address: 0000:00:1c.0\n", "\tDesignation: Slot 2\n",
                             "\tReference Designation: LAN1\n", "\tBus Address: 0000:00:1f.6\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    }
}

// dmidecode itself writes the dump, from the pair laid out as the kernel's
// sysfs copy in a mount namespace of its own.
TEST_P(DmiDump, TheDumpDmidecodeWritesGivesWhatItsPairGives) {
    if (!std::filesystem::exists("/usr/sbin/dmidecode")) GTEST_SKIP() << "dmidecode is not installed";
    // The arguments shift by one between the two shells. The outer sh -c takes its first operand
    // as $0, so the entry point, table and output paths are $0, $1 and $2; the inner shell gets an
    // extra "sh" as its own $0 and sees them as $1, $2 and $3. The private namespace keeps the
    // tmpfs off the host's /sys/firmware, and -e stops at the first command that fails.
    const std::string script =
        "unshare --mount --propagation private sh -ec '"
        "mount -t tmpfs tmpfs /sys/firmware; mkdir -p /sys/firmware/dmi/tables;"
        "cp \"$1\" /sys/firmware/dmi/tables/smbios_entry_point; cp \"$2\" /sys/firmware/dmi/tables/DMI;"
        "dmidecode --dump-bin \"$3\"' sh \"$0\" \"$1\" \"$2\"";
    CommandResult made = velm::test::run_program(
        "/bin/sh", {"sh", "-c", script, pair.first, pair.second, machine.path("made.bin")});
    // Skips only if the script failed and left no file. A failure that did leave made.bin falls
    // through to the assertion below and fails the test.
    if (made.status != 0 && !std::filesystem::exists(machine.path("made.bin"))) {
        GTEST_SKIP() << "dmidecode --dump-bin needs a private mount namespace (root): " << made.err;
    }
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // dmidecode put the table after the entry point and said so in it.
    std::string dump = velm::test::read_file(machine.path("made.bin"));
    const uint8_t *v2 = nullptr;
    const uint8_t *v3 = nullptr;
    // Both pointers go on to read_structure_table, so this code need not know which form dmidecode
    // wrote. The check is an ASSERT because the pointers mean nothing after a failure.
    ASSERT_EQ(check_entry_point(reinterpret_cast<const uint8_t *>(dump.data()), dump.size(), &v2, &v3), VELM_OK);
    EXPECT_EQ(read_structure_table(v2, v3).address, velm::test::kDumpTableOffset);
    std::vector<uint8_t> table = appliance_table();
    // The substring runs to the end of the file, so extra bytes after the table fail the
    // comparison as surely as changed ones.
    EXPECT_EQ(dump.substr(velm::test::kDumpTableOffset), std::string(table.begin(), table.end()));
    for (const char *operation : {"-sysinfo", "-a"}) {
        EXPECT_EQ(run({operation, "-dmi_dump", "made.bin"}).out, from_pair(operation).out);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DmiDump, ::testing::Values(EntryForm::v2, EntryForm::v3),
                         [](const ::testing::TestParamInfo<EntryForm> &p) {
                             // Whatever is not v2 is named v3, so a further form needs a name of
                             // its own here: gtest wants parameter names unique within a suite.
                             return p.param == EntryForm::v2 ? std::string("v2") : std::string("v3");
                         });

// A dump that cannot be used prints what the pair prints that cannot: the
// same lines, the same status.
struct BrokenCase {
    // Also the gtest parameter name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::vector<uint8_t> dump;                     // written as dump.bin; empty: none written
    // Written for every case, even when empty, unlike the dump.
    std::vector<uint8_t> entry_point;              // the pair: ep.bin
    std::vector<uint8_t> table;                    //           dmi.bin
    std::vector<std::string> dump_args;
    // Standard output can name the file that failed, as in "1Can't get none.bin", so the missing
    // and directory cases pass the same name to both options.
    std::vector<std::string> pair_args;
};

// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }

class BrokenDump : public ::testing::TestWithParam<BrokenCase> {};

// Expects no fixed text or status, only that the two runs agree. Standard error is left out of the
// comparison, since its lines carry the path and dump.bin and ep.bin differ.
TEST_P(BrokenDump, IsReportedAsTheDiagPairIs) {
    const BrokenCase &c = GetParam();
    FakeMachine machine;
    velm::test::build_appliance(machine);
    if (!c.dump.empty()) machine.write_bytes("dump.bin", c.dump);
    machine.write_bytes("ep.bin", c.entry_point);
    machine.write_bytes("dmi.bin", c.table);
    machine.make_dir("dir.bin");
    for (const char *operation : {"-sysinfo", "-a"}) {
        std::vector<std::string> dump_args{operation};
        std::vector<std::string> pair_args{operation};
        dump_args.insert(dump_args.end(), c.dump_args.begin(), c.dump_args.end());
        pair_args.insert(pair_args.end(), c.pair_args.begin(), c.pair_args.end());
        CommandResult dump = run_velm(machine.root(), dump_args, machine.root());
        CommandResult pair = run_velm(machine.root(), pair_args, machine.root());
        EXPECT_EQ(dump.out, pair.out) << operation;
        EXPECT_EQ(dump.status, pair.status) << operation;
    }
}

// Stops at the first zero byte and leaves the terminator out, so it suits plain text only.
std::vector<uint8_t> bytes(const char *text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Builds a dump with an entry point and no table: 0x40 bytes, zero-filled after the entry point.
// With address 0x10000 the declared table starts far beyond the 64 bytes the file has.
std::vector<uint8_t> with_table_at(uint64_t address) {
    std::vector<uint8_t> dump = velm::test::entry_point(EntryForm::v2, address, 0x40);
    dump.resize(0x40, 0);
    return dump;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDump,
    ::testing::Values(
        BrokenCase{"missing", {}, {}, {}, {"-dmi_dump", "none.bin"}, {"-diag", "none.bin", "none.bin"}},
        BrokenCase{"a_directory", {}, {}, {}, {"-dmi_dump", "dir.bin"}, {"-diag", "dir.bin", "dir.bin"}},
        BrokenCase{"no_anchor", bytes("not a table, not an entry point"), bytes("not a table, not an entry point"),
                   appliance_table(), {"-dmi_dump", "dump.bin"}, {"-diag", "ep.bin", "dmi.bin"}},
        BrokenCase{"checksum",
                   velm::test::dmi_dump(EntryForm::v2, appliance_table(), velm::test::Checksum::wrong),
                   velm::test::entry_point(EntryForm::v2, 0x20, 0x40, velm::test::Checksum::wrong), appliance_table(),
                   {"-dmi_dump", "dump.bin"}, {"-diag", "ep.bin", "dmi.bin"}},
        BrokenCase{"intermediate_checksum",
                   velm::test::dmi_dump(EntryForm::v2, appliance_table(), velm::test::Checksum::wrong_intermediate),
                   velm::test::entry_point(EntryForm::v2, 0x20, 0x40, velm::test::Checksum::wrong_intermediate),
                   appliance_table(), {"-dmi_dump", "dump.bin"}, {"-diag", "ep.bin", "dmi.bin"}},
        // The table address past the end leaves as little as an empty table file.
        BrokenCase{"table_past_the_end", with_table_at(0x10000), velm::test::entry_point(EntryForm::v2, 0x10000, 0x40),
                   {}, {"-dmi_dump", "dump.bin"}, {"-diag", "ep.bin", "dmi.bin"}},
        BrokenCase{"table_cut_short",
                   [] {
                       // Only the tail goes. The entry point still declares the full length, 20
                       // bytes more than the file now holds.
                       std::vector<uint8_t> dump = velm::test::dmi_dump(EntryForm::v3, appliance_table());
                       dump.resize(dump.size() - 20);
                       return dump;
                   }(),
                   velm::test::entry_point(EntryForm::v3, 0x20, static_cast<uint32_t>(appliance_table().size())),
                   [] {
                       // The same 20 bytes are cut from the pair's table, while its entry point
                       // above is given the uncut size, so both sides have the same shortfall.
                       std::vector<uint8_t> table = appliance_table();
                       table.resize(table.size() - 20);
                       return table;
                   }(),
                   {"-dmi_dump", "dump.bin"}, {"-diag", "ep.bin", "dmi.bin"}},
        // Before the slot override file and -vm, as -diag is.
        BrokenCase{"before_the_override_file_and_vm", velm::test::dmi_dump(EntryForm::v2, appliance_table()),
                   velm::test::entry_point(EntryForm::v2, 0x20, static_cast<uint32_t>(appliance_table().size())),
                   appliance_table(), {"-dmi_dump", "dump.bin", "-smbios_cfg", "missing.cfg", "-vm"},
                   {"-diag", "ep.bin", "dmi.bin", "-smbios_cfg", "missing.cfg", "-vm"}}),
    [](const ::testing::TestParamInfo<BrokenCase> &p) { return p.param.name; });

}  // namespace
