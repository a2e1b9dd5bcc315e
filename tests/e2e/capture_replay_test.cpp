// Capture and replay: a capture holds enough of a machine that every
// operation answers over it, byte for byte, what it answers over the
// machine; -replay runs the captured line again and -compare says whether
// the answer is still the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/capture_files.h"
#include "harness/fake_i2c.h"
#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "lifecycle/version_numbers.h"
#include "smbios/entry_point.h"

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;
using velm::test::read_file;
using velm::test::run_velm;
using velm::test::SampleRun;
using velm::test::ScratchDirectory;

// A root with nothing below it: a run over a capture reads nothing of the
// machine it was taken from.
constexpr const char *kNoMachine = "/nonexistent/velm-capture-test";

// Joins with single spaces and quotes nothing, so a word that holds a space can't be told from two
// words afterwards. An empty list gives an empty string, which the replay test uses to leave out
// the space after the operation.
std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// How -replay and velm-capture.txt frame an output.
std::string framed(const std::string &command, const CommandResult &r) {
    // The byte count covers standard output alone; the newline added after it is not counted. A
    // run that exits 0 and prints "abc\n" becomes "output of velm -a: exit status 0, 4
    // bytes\nabc\n\n". Standard error does not appear in the frame.
    return "output of " + command + ": exit status " + std::to_string(r.status) + ", " +
           std::to_string(r.out.size()) + " bytes\n" + r.out + "\n";
}

// The directory's files, each as "name: contents".
std::string files_in(const std::string &directory) {
    // File names go into the text next to the contents, so two results compare equal only when the
    // same files exist with the same bytes.
    std::string text;
    for (const std::string &name : velm::test::directory_entries(directory)) {
        text += name + ": " + read_file(directory + "/" + name) + "\n";
    }
    return text;
}

// Replaces whatever the file held. The stream is flushed and closed when the function returns, so
// a tool started afterwards reads the whole text; binary mode keeps control bytes as given.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// What an operation printed and, for those that write a file, wrote.
struct Outcome {
    CommandResult result;
    // Stays empty for operations marked Writes::nothing, so the comparison of this field holds
    // trivially for them.
    std::string written;
};

// Tells run() where to look for the file afterwards: report and link_files are paths that run()
// appends to the command line, while morsk_cfg is written under a fixed name in the working
// directory and takes no argument.
enum class Writes { nothing, report, morsk_cfg, link_files };

struct Operation {
    // For an operation that takes a path, the option that needs it must be the last word, because
    // run() appends the path directly after these words.
    std::vector<std::string> words;
    Writes writes = Writes::nothing;
};

// Googletest constructs a new fixture for each test and parameter, so every test here has its own
// machine, its own scratch directory and a capture taken in the constructor before its body
// starts.
class CaptureOfEveryMachine : public ::testing::TestWithParam<SampleRun> {
protected:
    CaptureOfEveryMachine() {
        // build() fills the machine and returns the options that its command lines need. They are
        // kept because the capture and the later runs must carry the same ones for their answers
        // to be comparable.
        options = GetParam().build(machine);
        std::filesystem::create_directory(scratch.path("cwd"));
        // A sample that names a working directory gets it inside the machine; the others get an
        // empty one in scratch, so morsk.cfg does not land wherever the test program was started.
        cwd = GetParam().cwd.empty() ? scratch.path("cwd") : machine.path(GetParam().cwd);
        capture = scratch.path("machine.tar.gz");
        std::vector<std::string> args{"-capture", capture};
        args.insert(args.end(), options.begin(), options.end());
        CommandResult made = run_velm(machine.root(), args, cwd);
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not permit.
        EXPECT_EQ(made.status, 0) << made.out;
    }

    // Runs one operation against a root and collects what it printed and wrote. The order is
    // operation words, output path, machine options, then extra. Both runs of a comparison use the
    // same output path and working directory, so a path that appears in the output cannot make
    // them differ.
    Outcome run(const std::string &root, const Operation &operation, const std::vector<std::string> &extra) {
        std::vector<std::string> args = operation.words;
        std::string report = scratch.path("report.txt");
        std::string links = scratch.path("links");
        if (operation.writes == Writes::report) args.push_back(report);
        if (operation.writes == Writes::link_files) {
            // Made anew for each run, since the branch that reads the files back removes the
            // directory again.
            std::filesystem::create_directory(links);
            args.push_back(links);
        }
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome outcome{run_velm(root, args, cwd), ""};
        switch (operation.writes) {
        case Writes::nothing:
            break;
        case Writes::report:
            outcome.written = read_file(report);
            // Removed once read, so the second run of a pair has to write its own file and cannot
            // be credited with the first one's.
            std::filesystem::remove(report);
            break;
        case Writes::morsk_cfg:
            outcome.written = read_file(cwd + "/morsk.cfg");
            std::filesystem::remove(cwd + "/morsk.cfg");
            break;
        case Writes::link_files:
            outcome.written = files_in(links);
            std::filesystem::remove_all(links);
            break;
        }
        return outcome;
    }

    // Every operation, each interface and PCI location of the machine with
    // the operations that take one, and one of each that is not there.
    std::vector<Operation> operations() const {
        // The braces nest as Operation, then its words; an entry without a second value keeps
        // Writes::nothing.
        std::vector<Operation> all = {
            {{"-a"}},         {{"-sysinfo"}}, {{"-json"}},    {{"-support"}},
            {{"-ipbatch"}},   {{"-V"}},       {{"-o"}, Writes::report},
            {{"-morsk.cfg"}, Writes::morsk_cfg}, {{"-link"}, Writes::link_files},
        };
        // Names come from the machine and not from the capture, so an interface that the capture
        // lost is still asked for and shows up as a difference.
        std::vector<std::string> names = velm::test::directory_entries(machine.path("sys/class/net"));
        names.push_back("nosuch0");
        for (const std::string &name : names) {
            all.push_back({{"-d", name}});
            all.push_back({{"-udev", name}});
        }
        for (const std::string &function : velm::test::directory_entries(machine.path("sys/bus/pci/devices"))) {
            // A name such as "0000:00:19.0" has 12 characters; dropping the first 5 leaves
            // "00:19.0", the form that -p is given here. Entries of another length are skipped.
            if (function.size() == 12) all.push_back({{"-p", function.substr(5)}});
        }
        // The highest bus, device and function numbers that PCI can express, standing for a
        // location that the machine lacks.
        all.push_back({{"-p", "ff:1f.7"}});
        for (const char *feature : {"POE", "A_BYPASS", "A_BYPASS_I2C", "N/A", "NCSI/1PPS", "unknown"}) {
            all.push_back({{"-f", feature}});
        }
        return all;
    }

    FakeMachine machine;
    ScratchDirectory scratch;
    std::vector<std::string> options;
    // Shared by the capture and by all runs of the fixture, so relative file names among the
    // options resolve to the same files each time.
    std::string cwd;
    std::string capture;
};

TEST_P(CaptureOfEveryMachine, EveryOperationAnswersAsOverTheMachine) {
    for (const Operation &operation : operations()) {
        // Names the operation in the failure message; the checks below are the same for each one
        // and would not tell which failed.
        SCOPED_TRACE(joined(operation.words));
        Outcome original = run(machine.root(), operation, {});
        Outcome replayed = run(kNoMachine, operation, {"-root", capture});
        // Four separate EXPECTs, so one failing run reports whether output, error text, exit
        // status or written file differs, and the loop still goes on to the remaining operations.
        EXPECT_EQ(replayed.result.out, original.result.out);
        EXPECT_EQ(replayed.result.err, original.result.err);
        EXPECT_EQ(replayed.result.status, original.result.status);
        EXPECT_EQ(replayed.written, original.written);
    }
}

TEST_P(CaptureOfEveryMachine, ReplayPrintsWhatTheMachinePrintedAndCompareAgrees) {
    std::string line = joined(options);
    // The expected text is built from new runs over the machine, not taken from the capture, so an
    // output that was recorded wrongly does not pass.
    std::string expected;
    std::string verdicts;
    for (const char *operation : {"-a", "-sysinfo"}) {
        // The space before the options is added only when there are some: with none the command is
        // "velm -a", and the frame and the verdict must match it to the byte.
        std::string command = std::string("velm ") + operation + (line.empty() ? "" : " " + line);
        expected += framed(command, run(machine.root(), {{operation}}, {}).result);
        verdicts += "-compare: " + command + " prints what it printed when captured.\n";
    }
    CommandResult plain = run_velm(kNoMachine, {"-replay", capture}, cwd);
    EXPECT_EQ(plain.out, expected);
    EXPECT_EQ(plain.status, 0);
    CommandResult compared = run_velm(kNoMachine, {"-replay", capture, "-compare"}, cwd);
    // With -compare the framed outputs come first, both of them, and the verdict lines follow
    // together at the end.
    EXPECT_EQ(compared.out, expected + verdicts);
    EXPECT_EQ(compared.status, 0);
}

// The capture holds the machine's sysfs as it is, never its memory image.
TEST_P(CaptureOfEveryMachine, HoldsNoMemoryImage) {
    std::vector<std::string> entries = velm::test::archive_entries(capture);
    // Must stop here on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(entries.empty());
    // The manifest is expected as the first entry of the archive, ahead of the files copied from
    // the machine.
    EXPECT_EQ(entries.front(), "file velm-capture.txt");
    for (const std::string &entry : entries) EXPECT_EQ(entry.find("dev/mem"), std::string::npos) << entry;
}

// Googletest accepts only letters, digits and underscores in these generated names, and they must
// be unique, so the names of the sample runs have to follow that.
INSTANTIATE_TEST_SUITE_P(SampleRuns, CaptureOfEveryMachine, ::testing::ValuesIn(velm::test::sample_runs()),
                         [](const ::testing::TestParamInfo<SampleRun> &p) { return p.param.name; });

// The slot records in physical memory, found through the legacy window or
// through the EFI system table, become the two sysfs files: the entry point
// pointing at the start of DMI, its checksums right, the table as read.
struct MemoryCase {
    const char *name;
    // Also decides which entry point size is expected in the capture: a v2 entry must come out as
    // v2 and a v3 entry as v3.
    velm::test::EntryForm form;
    // Physical address of the entry point. Where systab is given, its text must name this same
    // address, or velm is pointed at the wrong place.
    uint64_t entry_address;
    uint64_t table_address;
    const char *systab;  // null: none
};

// Googletest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const MemoryCase &c, std::ostream *os) { *os << c.name; }

class CaptureOfMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(CaptureOfMemory, BecomesTheSysfsTablesAndReplaysTheSameSlots) {
    using namespace velm::test;
    const MemoryCase &c = GetParam();
    FakeMachine machine;
    build_appliance(machine);
    // Kept as a local vector because the DMI file in the capture is later compared with these
    // exact bytes.
    std::vector<uint8_t> table =
        smbios_table({onboard_device("LAN1", 0, 0x19, 0), onboard_device("LAN2", 0, 0x1f, 6),
                      system_slot("Slot 1", 0, 0x1c, 0), system_slot("Slot 2", 0, 0x1d, 0), end_of_table()});
    // Places the entry point and the table at separate addresses, so the table can be found only
    // by following the address in the entry point.
    place_in_memory(machine, c.entry_address, c.form, c.table_address, table);
    if (c.systab != nullptr) write_efi_systab(machine, c.systab);

    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    CommandResult made = run_velm(machine.root(), {"-capture", capture});
    ASSERT_EQ(made.status, 0);
    // What the file holds, said as it is: here the table read from memory.
    EXPECT_TRUE(made.out.ends_with("It holds the machine's MAC addresses and its whole SMBIOS table (serial numbers).\n"))
        << made.out;
    for (const char *operation : {"-sysinfo", "-a"}) {
        CommandResult original = run_velm(machine.root(), {operation});
        EXPECT_EQ(run_velm(kNoMachine, {operation, "-root", capture}).out, original.out);
    }
    // Guards the comparisons above: two runs that both found no slots would also print the same
    // text. This shows that the table in memory was really read.
    EXPECT_NE(run_velm(machine.root(), {"-sysinfo"}).out.find("Slot 1: RXM-Z317"), std::string::npos);

    ASSERT_EQ(archive_tool({"unpack", capture, scratch.path("unpacked")}).status, 0);
    std::string tables = scratch.path("unpacked/sys/firmware/dmi/tables/");
    std::string entry = read_file(tables + "smbios_entry_point");
    std::string dmi = read_file(tables + "DMI");
    // The string is built from iterators because the table contains zero bytes, at which a C
    // string would end.
    EXPECT_EQ(dmi, std::string(table.begin(), table.end()));
    const uint8_t *v2 = nullptr;
    const uint8_t *v3 = nullptr;
    // ASSERT, because the next call works from the pointers that this one sets. Both start as
    // null, so whichever form was not found stays recognisable.
    ASSERT_EQ(check_entry_point(reinterpret_cast<const uint8_t *>(entry.data()), entry.size(), &v2, &v3), VELM_OK);
    StructureTable named = read_structure_table(v2, v3);
    // In sysfs the table is a file of its own, so the address has to be an offset from the start
    // of DMI. The legacy case moves from 0x000E1000 to 0; leaving the physical address would point
    // past the end of the file.
    EXPECT_EQ(named.address, 0u);
    EXPECT_EQ(named.length, table.size());
    EXPECT_EQ(entry.size(), c.form == EntryForm::v2 ? kEntryPointV2Size : kEntryPointV3Size);
    // The memory image that the tables were read from must not be carried along beside the two
    // files made from it.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("unpacked/dev")));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureOfMemory,
    ::testing::Values(MemoryCase{"legacy_window", velm::test::EntryForm::v2, velm::test::kLegacyWindow + 0x5a30,
                                 0x000E1000, nullptr},
                      MemoryCase{"efi_systab", velm::test::EntryForm::v3, 0x1'0000'0a20, 0x1'0000'2000,
                                 "ACPI20=0x1f77d014\nSMBIOS3=0x100000a20\n"}),
    [](const ::testing::TestParamInfo<MemoryCase> &p) { return p.param.name; });

// A capture made to harm is refused whole, with a line that says what is
// wrong with it, and leaves nothing behind: not in the temporary directory
// it was being unpacked into, not where its entries point.
struct HostileCase {
    // Used twice: as the kind of archive that archive_tool is asked to make and as the generated
    // test name, so it is limited to letters, digits and underscores.
    const char *kind;
    // A fragment of the refusal, searched for anywhere in the output; expect_refused checks the
    // start and end of the message separately.
    const char *says;
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.kind; }

class HostileCapture : public ::testing::TestWithParam<HostileCase> {
protected:
    // Sets up two directories that must both still be empty after a refusal: "tmp", where velm
    // unpacks, and "outside", which the entries aim at.
    HostileCapture() {
        std::filesystem::create_directory(scratch.path("tmp"));
        std::filesystem::create_directory(scratch.path("outside"));
        // A name of this run's own, for the entry aimed into /etc.
        etc_name = "velm-hostile-" + std::to_string(getpid());
        // The cast to std::string makes this a comparison of text; two const char pointers would
        // be compared by address.
        std::string target = GetParam().kind == std::string("etc_link") ? etc_name : scratch.path("outside");
        CommandResult made = velm::test::archive_tool({"hostile", GetParam().kind, scratch.path("hostile.tar.gz"), target});
        EXPECT_EQ(made.status, 0) << made.err;
        // Changes the environment of the whole test process, so the destructor has to take it back
        // before another test runs.
        setenv("TMPDIR", scratch.path("tmp").c_str(), 1);
    }
    ~HostileCapture() override {
        unsetenv("TMPDIR");
        // The overload with an error code does not throw. A destructor is noexcept by default, so
        // an exception from a refused removal in /etc would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove("/etc/" + etc_name, ignored);
    }

    // Takes the option separately because velm puts it into the message: the same archive is
    // refused once as "-root" and once as "-replay".
    void expect_refused(const std::string &option, const CommandResult &r) {
        std::string start = "Error: " + option + " " + scratch.path("hostile.tar.gz") + " ";
        // Comparing a prefix through substr also copes with an output shorter than the prefix, and
        // prints the differing text where a plain true or false would not.
        EXPECT_EQ(r.out.substr(0, start.size()), start) << r.out;
        EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(".\nError: VELM_ERR_CONF_FILE_FORMAT (0x81)\n")) << r.out;
        // The exit status is the error code shown in the message: 0x81 is 129.
        EXPECT_EQ(r.status, 129);
        EXPECT_EQ(velm::test::directory_entries(scratch.path("tmp")), std::vector<std::string>{});
        EXPECT_EQ(velm::test::directory_entries(scratch.path("outside")), std::vector<std::string>{});
        // symlink_status looks at the entry itself. Following the link would report a dangling one
        // as absent and so miss something left in /etc.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("/etc/" + etc_name)));
    }

    ScratchDirectory scratch;
    std::string etc_name;
};

// Both ways in share one fixture, so the second run starts with the temporary directory as the
// first left it, already checked to be empty.
TEST_P(HostileCapture, IsRefusedAsRootAndAsReplay) {
    expect_refused("-root", run_velm(kNoMachine, {"-a", "-root", scratch.path("hostile.tar.gz")}));
    expect_refused("-replay", run_velm(kNoMachine, {"-replay", scratch.path("hostile.tar.gz")}));
}

// The fragments stop where the text depends on the run: "etc_link" can name "/etc" in full, but
// "outside_link" ends before its target, which lies in a scratch directory. "truncated" likewise
// leaves open the reason that follows "is damaged: ".
INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileCapture,
    ::testing::Values(HostileCase{"absolute", "has an absolute path; velm unpacks nothing outside the capture"},
                      HostileCase{"dotdot", "its entry \"sys/../../dotdot\" climbs out with \"..\""},
                      HostileCase{"etc_link", "is refused: its link \"sys\" points to \"/etc\", outside the capture"},
                      HostileCase{"outside_link", "is refused: its link \"sys\" points to"},
                      HostileCase{"chained_link", "is refused: its link \"sys/out\" leads outside the capture"},
                      HostileCase{"device", "its entry \"dev/mem\" is a character device; a capture holds only"},
                      HostileCase{"fifo", "its entry \"sys/class/net/eth0\" is a FIFO"},
                      HostileCase{"hardlink", "its entry \"sys/passwd\" is a hard link"},
                      HostileCase{"truncated", " is damaged: "},
                      HostileCase{"not_archive", " is not a capture: it is not gzip-compressed"},
                      HostileCase{"plain_tar", " is not a capture: it is a tar archive without gzip compression"},
                      HostileCase{"duplicate", "its entry \"velm-capture.txt\" comes twice"},
                      HostileCase{"sparse", "its entry \"sys/sparse\" is a sparse file"},
                      HostileCase{"pax_headers", "is refused: it holds more than 256 MiB"},
                      HostileCase{"link_loop", "its link \"sys/a\" cannot be resolved in the capture"},
                      HostileCase{"below_link", "its entry \"sys/through\" lies below a link or a file"},
                      HostileCase{"deep_below_link", "/d/through/last\" lies below a link or a file"},
                      HostileCase{"deep", "lies more than 64 directories deep"}),
    [](const ::testing::TestParamInfo<HostileCase> &p) { return p.param.kind; });

// Ended from outside while it unpacks a capture, velm first removes what it
// unpacked.
TEST(CaptureUnpacking, ASignalWaitsUntilTheTemporaryDirectoryIsGone) {
    ScratchDirectory scratch;
    std::string tmp = scratch.path("tmp");
    std::filesystem::create_directory(tmp);
    std::string capture = scratch.path("many.tar.gz");
    // Many entries keep the unpack going long enough for the signal to arrive in the middle of it.
    ASSERT_EQ(velm::test::archive_tool({"many", "40000", capture}).status, 0);
    std::string velm = velm::test::velm_under_root_path();
    std::vector<std::string> words{"velm_under_root", kNoMachine, "-a", "-root", capture};
    std::vector<char *> argv;
    // These pointers refer into the strings of `words`, which must neither change nor go out of
    // scope before execve.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + tmp;
    // The child's whole environment: with execve it sees TMPDIR and none of the variables of the
    // test process.
    std::vector<char *> env{tmpdir.data(), nullptr};

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execve(velm.c_str(), argv.data(), env.data());
        // Reached only when execve fails. _exit leaves without running the exit handlers or
        // flushing the buffers that the child copied from the test program.
        _exit(127);
    }
    // As soon as it has begun to unpack.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (velm::test::directory_entries(tmp).empty() && std::chrono::steady_clock::now() < deadline) usleep(200);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Requires death by the signal and not an ordinary exit, so the parent of velm can still see
    // why it ended even though the clean-up ran first.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "exit status " << status;
    EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{});
}

// The appliance captured, for the tests of what a capture is used for.
class ApplianceCapture : public ::testing::Test {
protected:
    // Makes the machine and the slot file but no capture: `capture` is just a path until make() is
    // called, which lets a test choose its options or check a run that fails.
    ApplianceCapture() {
        velm::test::build_appliance(machine);
        slot_file = velm::test::write_slot_override_file(machine, velm::test::appliance_slots());
        capture = scratch.path("c.tar.gz");
    }

    // Runs with the machine's root as working directory, so a relative name such as "bad.cfg"
    // means the file written into the machine. The options follow -capture and its path.
    CommandResult make(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"-capture", capture});
        return run_velm(machine.root(), options, machine.root());
    }

    // The capture packed again with "Slot_cnt: 2" in its velm-capture.txt
    // replaced by `with` (of the same length, so that the counts hold),
    // after `edit` has had its say; the new file's path.
    std::string tampered(const std::string &with, const std::function<void(std::string &)> &edit = {}) {
        // Needs a capture already made with a slot file that gives "Slot_cnt: 2". The archive is
        // unpacked, its manifest altered and the tree packed under a new name, so the capture
        // itself stays as it was.
        EXPECT_EQ(velm::test::archive_tool({"unpack", capture, scratch.path("unpacked")}).status, 0);
        std::string manifest_path = scratch.path("unpacked/velm-capture.txt");
        std::string manifest = read_file(manifest_path);
        size_t at = manifest.find("Slot_cnt: 2");
        EXPECT_NE(at, std::string::npos);
        // "Slot_cnt: 2" has 11 characters. The check on npos matters because replace() throws when
        // the position is past the end, and the EXPECT above does not stop the function.
        if (at != std::string::npos) manifest.replace(at, 11, with);
        // An empty std::function tests false; calling one would throw, and the default argument is
        // empty.
        if (edit) edit(manifest);
        write_text(manifest_path, manifest);
        std::string changed = scratch.path("changed.tar.gz");
        EXPECT_EQ(velm::test::archive_tool({"pack", scratch.path("unpacked"), changed}).status, 0);
        return changed;
    }

    FakeMachine machine;
    ScratchDirectory scratch;
    std::string slot_file;
    std::string capture;
};

TEST_F(ApplianceCapture, SaysWhatItWroteAndWhatTheFileHolds) {
    CommandResult r = make();
    // Counted from the finished archive, so the number that velm prints is checked against what is
    // really in the file, the manifest included.
    size_t entries = velm::test::archive_entries(capture).size();
    EXPECT_EQ(r.out, "Capture written to " + capture + ": " + std::to_string(entries) +
                         " entries, and what -a and -sysinfo printed.\n"
                         // Its slots come from -smbios_cfg: it promises no SMBIOS table it does not hold.
                         "It holds the machine's MAC addresses; no SMBIOS table was read.\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(velm::test::archive_tool({"unpack", capture, scratch.path("unpacked")}).status, 0);
    std::string manifest = read_file(scratch.path("unpacked/velm-capture.txt"));
    // The fixed head of the manifest, in this order. The comparison ends at "date: " because its
    // value differs from run to run.
    EXPECT_TRUE(manifest.starts_with("velm capture 1\nvelm version: " VELM_COMMAND_VERSION_TEXT "\nlibvelm version: " VELM_LIBRARY_VERSION_TEXT "\ndate: ")) << manifest;
    EXPECT_NE(manifest.find("\ncommand line: "), std::string::npos);
    // Interface entries are stored as links with the relative target they have in sysfs, so they
    // resolve inside the capture too.
    EXPECT_NE(manifest.find("\n  link sys/class/net/eth0 -> ../../devices/pci0000:00/0000:00:19.0/net/eth0\n"),
              std::string::npos);
    size_t listings = manifest.find("\nlistings:\n");
    ASSERT_NE(listings, std::string::npos) << manifest;
    // The search starts at the listings heading, so a mention of the directory earlier in the
    // manifest cannot satisfy it.
    EXPECT_NE(manifest.find("\n  /sys/class/net: ", listings), std::string::npos) << manifest;
}

TEST_F(ApplianceCapture, RunsOverTheCaptureWithTheUsersOwnFiles) {
    ASSERT_EQ(make({"-smbios_cfg", slot_file}).status, 0);
    // A configuration written after the capture, on the engineer's machine.
    machine.write_file("fix.cfg", velm::test::appliance_config());
    // The slot file and the configuration are given by their full paths, so they are expected to
    // be read from there even when -root makes the capture the machine.
    std::vector<std::string> args{"-a", "-smbios_cfg", slot_file, "-config", machine.path("fix.cfg")};
    CommandResult original = run_velm(machine.root(), args);
    args.insert(args.end(), {"-root", capture});
    CommandResult over = run_velm(kNoMachine, args);
    EXPECT_EQ(over.out, original.out);
    // Shows that the configuration took effect. If it had been ignored in both runs, the outputs
    // above would still be equal.
    EXPECT_NE(original.out.find("MGMT"), std::string::npos) << original.out;
}

// Files named at capture time are replayed from their copies, and shown by
// the names they had, also in the library's own lines.
TEST_F(ApplianceCapture, ReplaysTheNamedFilesFromTheirCopiesUnderTheirNames) {
    machine.write_file("bad.cfg", "TYPE=\"7\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n");
    ASSERT_EQ(make({"-smbios_cfg", "bad.cfg", "-config", "/nonexistent/velm.cfg"}).status, 0);
    // Has to run before bad.cfg is removed below, as it provides the text that the replay must
    // reproduce.
    CommandResult original = run_velm(machine.root(), {"-a", "-smbios_cfg", "bad.cfg", "-config", "/nonexistent/velm.cfg"},
                                      machine.root());
    // The library's own message carries the name as it was typed. A replay that let the name of
    // the copy through would print "files/smbios_cfg" here and fail the comparison below.
    ASSERT_NE(original.out.find("Wrong TYPE number 7! bad.cfg line: 3\n"), std::string::npos) << original.out;
    // bad.cfg is gone from where it was: only the copy can answer.
    machine.remove("bad.cfg");
    CommandResult replayed = run_velm(kNoMachine, {"-replay", capture, "-compare"}, machine.root());
    // Searched for and not compared whole, because the output also holds the frame of -sysinfo and
    // the verdict lines.
    EXPECT_NE(replayed.out.find(framed("velm -a -smbios_cfg bad.cfg -config /nonexistent/velm.cfg", original)),
              std::string::npos)
        << replayed.out;
    EXPECT_EQ(replayed.status, 0) << replayed.out;
    ASSERT_EQ(velm::test::archive_tool({"unpack", capture, scratch.path("unpacked")}).status, 0);
    EXPECT_EQ(read_file(scratch.path("unpacked/files/smbios_cfg")), "TYPE=\"7\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n");
    std::string manifest = read_file(scratch.path("unpacked/velm-capture.txt"));
    // 45 is the size of the text written above: 9 bytes for the TYPE line, 14 for NAME and 22 for
    // BUS:DEV.FUN, newlines included.
    EXPECT_NE(manifest.find("\n  file files/smbios_cfg (45 bytes) from -smbios_cfg bad.cfg\n"), std::string::npos)
        << manifest;
    // An unreadable file does not stop the capture, which was asserted to end with 0. It is
    // recorded as missing, so that the replay can give the same error.
    EXPECT_NE(manifest.find("\n  missing files/config: from -config /nonexistent/velm.cfg could not be read\n"),
              std::string::npos);
}

// The capture goes through the one way velm writes files: where it cannot
// be made or written whole, nothing is left.
TEST_F(ApplianceCapture, AFileThatCannotBeWrittenIsReportedAsOsReportIs) {
    CommandResult nowhere = run_velm(machine.root(), {"-capture", "/nonexistent/c.tar.gz"});
    EXPECT_EQ(nowhere.out, "Error: -capture /nonexistent/c.tar.gz cannot be created: No such file or directory.\n"
                           "Error: VELM_ERR_OPEN_FILE (0x80)\n");
    EXPECT_EQ(nowhere.status, 128);
    velm::test::ProcessSetup small;
    // Small enough that writing the archive runs into the limit part-way, after the file could be
    // created; the two halves of this test thus cover a failed open and a failed write.
    small.file_size_limit = 1000;
    CommandResult cut = run_velm(machine.root(), {"-capture", capture}, small);
    EXPECT_EQ(cut.out, "Error: -capture " + capture + " cannot be written: File too large.\n"
                       "Error: VELM_ERR_CLOSE_FILE (0x83)\n");
    EXPECT_EQ(cut.status, 131);
    // Looks at the whole scratch directory and not just the capture's name, so a partial file left
    // under a temporary name would be found as well.
    EXPECT_EQ(velm::test::directory_entries(scratch.path()), std::vector<std::string>{});
}

// The answer over the capture has changed: -compare shows how, and exits 1.
TEST_F(ApplianceCapture, CompareShowsADifferenceAndExitsOne) {
    ASSERT_EQ(make({"-smbios_cfg", slot_file}).status, 0);
    // What the machine said, made different.
    std::string changed = tampered("Slot_cnt: 7", [](std::string &manifest) {
        // The inner find moves to the frame of -a, and the outer one takes the first status after
        // it. ": exit status 0" has 15 characters, and its replacement has as many.
        size_t status = manifest.find(": exit status 0", manifest.find("output of velm -a"));
        manifest.replace(status, 15, ": exit status 9");
    });

    CommandResult r = run_velm(kNoMachine, {"-replay", changed, "-compare"});
    EXPECT_EQ(r.status, 1);
    // Cuts off the framed outputs and keeps the text from the first verdict on. With no verdict,
    // find gives npos, npos + 1 wraps to 0, and the whole output is compared, which fails with the
    // text shown.
    std::string verdicts = r.out.substr(r.out.find("\n-compare: ") + 1);
    std::string sysinfo = "velm -sysinfo -smbios_cfg " + slot_file;
    // Both kinds of difference appear: -a differs in its exit status, 9 against 0, and -sysinfo in
    // its text. The hunk covers 5 lines on each side: one line before the change, the changed line
    // and three after it.
    EXPECT_EQ(verdicts,
              "-compare: velm -a -smbios_cfg " + slot_file + " exited with 9 when captured, 0 replayed.\n"
              "-compare: " + sysinfo + " prints otherwise than when captured:\n"
              "--- " + sysinfo + " (captured)\n"
              "+++ " + sysinfo + " (replayed)\n"
              "@@ -1,5 +1,5 @@\n"
              " Onboard_cnt: 2\n"
              "-Slot_cnt: 7\n"
              "+Slot_cnt: 2\n"
              " LAN1: I210_CO\n"
              " LAN2: Onboard\n"
              " Slot 1: RXM-Z317\n");
}

// What the capture file says was printed is anybody's text: -compare shows
// its control bytes escaped, as every text from outside.
TEST_F(ApplianceCapture, CompareEscapesTheControlBytesOfTheCapture) {
    ASSERT_EQ(make({"-smbios_cfg", slot_file}).status, 0);
    // The replacement also has 11 characters, counting the escape byte as one, so the byte count
    // in the frame still fits.
    std::string changed = tampered("Slot\x1b[2J: 2");

    CommandResult r = run_velm(kNoMachine, {"-replay", changed, "-compare"});
    EXPECT_EQ(r.status, 1);
    // The escape byte appears as the four characters \x1b, while the replayed line beside it is
    // plain.
    EXPECT_NE(r.out.find("\n-Slot\\x1b[2J: 2\n+Slot_cnt: 2\n"), std::string::npos) << r.out;
    // Covers the complete output, so no raw escape byte may reach the terminal in any part of it.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Where the capture's own standard output goes while it runs.
enum class CaptureStdout { closed, reader_gone };

// The capture made with standard output as `kind`, SIGPIPE ignored as a
// service manager may leave it; its exit status.
int capture_with_stdout(CaptureStdout kind, const std::string &root, const std::string &capture,
                        const std::vector<std::string> &options) {
    std::string velm = velm::test::velm_under_root_path();
    std::vector<std::string> words{"velm_under_root", root, "-capture", capture};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    // The read end is closed before the fork, so no process holds it and a write to the pipe fails
    // with EPIPE.
    close(pipe_ends[0]);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(root.c_str()) != 0) _exit(126);
        // An ignored signal stays ignored across execv, so velm starts with the disposition set
        // here. The default one would kill a process that writes to the broken pipe.
        signal(SIGPIPE, SIG_IGN);
        if (kind == CaptureStdout::closed) {
            // Leaves descriptor 1 free. Since open returns the lowest free number, a file that
            // velm opens may become descriptor 1, and anything printed to standard output could
            // then end up in that file.
            close(STDOUT_FILENO);
        } else {
            dup2(pipe_ends[1], STDOUT_FILENO);
        }
        close(pipe_ends[1]);
        execv(velm.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // Death by a signal gives -1, as do a failed pipe, fork or wait, so none of them can be taken
    // for the exit status 0 that the caller asks for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What -a and -sysinfo print is kept in memory, not read back from
// standard output: a capture made while that is closed, or a pipe nobody
// reads any more, holds the same, the library's trace and error lines and
// the error line of a failed run in their places.
TEST_F(ApplianceCapture, HoldsTheOutputsWhereverStandardOutputGoes) {
    const std::vector<std::vector<std::string>> option_sets = {
        {"-smbios_cfg", slot_file, "-ML", "2"},
        {"-smbios_cfg", slot_file, "-config", "/nonexistent/velm.cfg"},
    };
    for (CaptureStdout kind : {CaptureStdout::closed, CaptureStdout::reader_gone}) {
        for (const std::vector<std::string> &options : option_sets) {
            SCOPED_TRACE(std::string(kind == CaptureStdout::closed ? "closed: " : "reader gone: ") + joined(options));
            // Takes away the capture of the previous round, so a run that wrote nothing cannot
            // pass on the strength of an older file.
            std::filesystem::remove(capture);
            ASSERT_EQ(capture_with_stdout(kind, machine.root(), capture, options), 0);
            std::string expected;
            for (const char *operation : {"-a", "-sysinfo"}) {
                std::vector<std::string> args{operation};
                args.insert(args.end(), options.begin(), options.end());
                // The reference comes from a run whose output run_velm collects, so it shows what
                // should have been recorded although the capturing run had nowhere to print.
                expected += framed("velm " + joined(args), run_velm(machine.root(), args, machine.root()));
            }
            CommandResult replayed = run_velm(kNoMachine, {"-replay", capture}, machine.root());
            EXPECT_EQ(replayed.out, expected);
            EXPECT_EQ(replayed.status, 0);
        }
    }
}

// An unpacked capture lists its directories in the order the machine
// listed them, not in its own file system's: the rows of the virtual
// interfaces follow it.
TEST(CapturedListingOrder, DirectoriesListAsOnTheMachine) {
    FakeMachine machine;
    velm::test::build_virtual_interfaces_machine(machine);
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(run_velm(machine.root(), {"-capture", capture, "-vm"}).status, 0);
    std::string unpacked = scratch.path("unpacked");
    ASSERT_EQ(velm::test::archive_tool({"unpack", capture, unpacked}).status, 0);
    CommandResult original = run_velm(machine.root(), {"-a", "-vm"});
    // Uses the unpacked directory as root and not the archive, so the file system's own listing
    // order could show through if the recorded one were not applied.
    EXPECT_EQ(run_velm(kNoMachine, {"-a", "-vm", "-root", unpacked}).out, original.out);

    // The recorded order turned round.
    std::string manifest = read_file(unpacked + "/velm-capture.txt");
    size_t start = manifest.find("  /sys/class/net: ");
    ASSERT_NE(start, std::string::npos);
    // Steps over the 18 characters of "  /sys/class/net: ", leaving `start` at the first name; the
    // names run from there to the end of the line.
    start += 18;
    size_t end = manifest.find('\n', start);
    std::vector<std::string> names;
    std::istringstream words(manifest.substr(start, end - start));
    // Inserting at the front reverses the list: "a b c" becomes "c b a".
    for (std::string name; words >> name;) names.insert(names.begin(), name);
    manifest.replace(start, end - start, joined(names));
    write_text(unpacked + "/velm-capture.txt", manifest);

    CommandResult reordered = run_velm(kNoMachine, {"-a", "-vm", "-root", unpacked});
    std::vector<std::string> virtual_rows;
    std::vector<std::string> expected_rows;
    for (const std::string &name : names) {
        // Filters the reversed list, so expected_rows holds the virtual interfaces in the order
        // that the changed manifest now gives.
        if (name == "br0" || name == "bond0" || name == "dummy0" || name == "tun0" || name == "eth0.100") {
            expected_rows.push_back(name);
        }
    }
    std::istringstream lines(reordered.out);
    for (std::string line; std::getline(lines, line);) {
        // The first word of a row is the interface name. Lines that start with anything else,
        // headings included, are passed over because they match no expected name.
        std::string first = line.substr(0, line.find(' '));
        if (std::find(expected_rows.begin(), expected_rows.end(), first) != expected_rows.end()) {
            virtual_rows.push_back(first);
        }
    }
    EXPECT_EQ(virtual_rows, expected_rows) << reordered.out;
    // Shows that the manifest's order is really used: without this, a machine with fewer than two
    // virtual rows would pass the check above in any order.
    EXPECT_NE(reordered.out, original.out);
}

// Names no kernel would give, and a file name with a space: stored,
// listed and replayed as they are.
TEST(CaptureOfOddNames, ReplaysThemByteForByte) {
    using velm::test::PciFunctionSpec;
    FakeMachine machine;
    machine.add_loopback();
    // The name holds an escape sequence and a bell; the ones below add a carriage return, an
    // escape inside the MAC address, UTF-8 with a space, and a backslash.
    machine.add_pci_nic("\x1b]0;pwned\x07", "00:1c.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x201A),
                        "00:90:0b:00:00:03");
    machine.add_pci_nic("lan\r0", "00:19.0", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0), "\x1b[8m00:90");
    machine.add_virtual_nic("caf\xc3\xa9 0", "02:00:00:00:00:07");
    machine.add_virtual_nic("back\\slash", "02:00:00:00:00:08");
    machine.write_file("my velm.cfg", "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/MGMT\tA/NCSI\"\n");
    std::vector<std::string> options{"-smbios_cfg",
                                     velm::test::write_slot_override_file(machine, {{41, "LAN1", "00:19.0"}}),
                                     "-config", machine.path("my velm.cfg")};
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    std::vector<std::string> args{"-capture", capture};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(run_velm(machine.root(), args).status, 0);
    for (const char *operation : {"-a", "-sysinfo", "-ipbatch"}) {
        std::vector<std::string> words{operation};
        words.insert(words.end(), options.begin(), options.end());
        CommandResult original = run_velm(machine.root(), words);
        // Both runs failing alike would also compare equal, so the original has to succeed.
        EXPECT_EQ(original.status, 0) << original.out;
        words.insert(words.end(), {"-root", capture});
        CommandResult replayed = run_velm(kNoMachine, words);
        EXPECT_EQ(replayed.out, original.out) << operation;
        EXPECT_EQ(replayed.err, original.err) << operation;
    }
    CommandResult compared = run_velm(kNoMachine, {"-replay", capture, "-compare"});
    EXPECT_EQ(compared.status, 0) << compared.out;
    // In the recorded command line the space in "my velm.cfg" is written as \x20, so that one
    // argument does not read as two words.
    EXPECT_NE(compared.out.find(" -config " + machine.root() + "/my\\x20velm.cfg: exit status 0, "), std::string::npos)
        << compared.out;
}

// Two interfaces on one PCI function, told apart by dev_port, which only
// the naming operations read: the capture holds it all the same.
TEST(CaptureOfSharedFunctions, NamesThePortsAsOverTheMachine) {
    using velm::test::PciFunctionSpec;
    FakeMachine machine;
    std::string function = machine.add_pci_function("00:1c.0/01:00.0", PciFunctionSpec::nic(0x15b3, 0x1003, 0x15b3, 0x50));
    machine.add_interface("eth9", function, "00:02:c9:00:00:01");
    machine.add_interface("eth8", function, "00:02:c9:00:00:02");
    // eth8 gets the higher port although its name sorts first, so numbering the ports by name
    // would give the opposite result.
    machine.write_file("sys/class/net/eth9/dev_port", "0\n");
    machine.write_file("sys/class/net/eth8/dev_port", "1\n");
    std::string slots = velm::test::write_slot_override_file(machine, {{9, "Slot 1", "00:1c.0"}});
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(run_velm(machine.root(), {"-capture", capture, "-smbios_cfg", slots}).status, 0);
    // The first element spells out its type because the type of the braced list is deduced from
    // it; the inner braces after it have none of their own.
    for (std::vector<std::string> words : {std::vector<std::string>{"-ipbatch"}, {"-udev", "eth8"}, {"-udev", "eth9"}}) {
        words.insert(words.end(), {"-smbios_cfg", slots});
        CommandResult original = run_velm(machine.root(), words);
        words.insert(words.end(), {"-root", capture});
        EXPECT_EQ(run_velm(kNoMachine, words).out, original.out) << words.front();
    }
    // Ties the names to dev_port: eth8 has port 1, counted from 0, and so becomes p2 of slot 1.
    // Without this, two outputs that both ignored dev_port would still agree.
    EXPECT_NE(run_velm(machine.root(), {"-ipbatch", "-smbios_cfg", slots}).out.find("dev eth8 altname slot1p2"),
              std::string::npos);
}

// Bypass ports on I2C switch channels: the adapters are found by listing
// their directory and reading each name, and morsk.cfg says which.
TEST(CaptureOfI2cAdapters, WritesTheSameMorskCfg) {
    using velm::test::PciFunctionSpec;
    FakeMachine machine;
    machine.add_loopback();
    PciFunctionSpec onboard = PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x3033, "igb");
    for (int f = 0; f < 4; ++f) {
        machine.add_pci_nic("lan" + std::to_string(f + 1), "00:1c.0/04:00." + std::to_string(f), onboard,
                            "00:90:0b:04:00:0" + std::to_string(f));
    }
    std::string smbus =
        velm::test::add_i2c_adapter(machine, 0, "SMBus I801 adapter at efa0", machine.add_pci_function("00:1f.4"));
    // Each returned path is the parent of the next call, which makes a chain: adapter 9 sits on
    // channel 2 of adapter 0, and adapter 14 on channel 5 of adapter 9.
    std::string channel = velm::test::add_i2c_mux_channel(machine, 9, 0, smbus, 2);
    velm::test::add_i2c_mux_channel(machine, 14, 9, channel, 5);
    // An adapter outside that chain, on another PCI function, so the right one has to be picked
    // from several by its name.
    velm::test::add_i2c_adapter(machine, 3, "Synopsys DesignWare I2C adapter", machine.add_pci_function("00:15.0"));
    std::string slots = velm::test::write_slot_override_file(
        machine, {{41, "LAN1 (H.0.2.255.1)", "04:00.0"}, {41, "LAN2 (H.0.2.255.1)", "04:00.1"},
                  {41, "LAN3 (H.0.2.5.2)", "04:00.2"}, {41, "LAN4 (H.0.2.5.2)", "04:00.3"}});
    machine.make_dir("work");
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(run_velm(machine.root(), {"-capture", capture, "-smbios_cfg", slots}).status, 0);

    // Run in its own directory because morsk.cfg is written to the working directory.
    ASSERT_EQ(run_velm(machine.root(), {"-morsk.cfg", "-smbios_cfg", slots}, machine.path("work")).status, 0);
    std::string original = read_file(machine.path("work/morsk.cfg"));
    // Without this, the read after the replay could return the file of the first run and the
    // comparison would prove nothing.
    std::filesystem::remove(machine.path("work/morsk.cfg"));
    CommandResult replayed =
        run_velm(kNoMachine, {"-morsk.cfg", "-smbios_cfg", slots, "-root", capture}, machine.path("work"));
    EXPECT_EQ(replayed.status, 0) << replayed.out;
    EXPECT_EQ(read_file(machine.path("work/morsk.cfg")), original);
    // Adapter 14 is the far end of the chain above, so finding it shows that the search got
    // through both switches.
    EXPECT_NE(original.find("BUS: 14.255.255"), std::string::npos) << original;
}

// Where libarchive is not installed, the operations that need it say which
// package brings it; -root over a directory needs none.
TEST(CaptureWithoutLibarchive, NamesThePackage) {
    FakeMachine machine;
    velm::test::build_appliance(machine);
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    // Made before the library's name is replaced below, since writing a capture needs the real
    // one.
    ASSERT_EQ(run_velm(machine.root(), {"-capture", capture}).status, 0);

    setenv("VELM_TEST_ARCHIVE_LIBRARY", "libvelm-test-no-archive.so.13", 1);
    const std::string reason =
        " needs libarchive, which is not installed: install the Debian package libarchive13 "
        "(libvelm-test-no-archive.so.13: cannot open shared object file: No such file or directory).\n"
        "Error: VELM_ERR_OPEN_FILE (0x80)\n";
    CommandResult written = run_velm(machine.root(), {"-capture", scratch.path("other.tar.gz")});
    CommandResult rooted = run_velm(kNoMachine, {"-a", "-root", capture});
    CommandResult replayed = run_velm(kNoMachine, {"-replay", capture});
    CommandResult directory = run_velm(kNoMachine, {"-a", "-root", machine.root()});
    // Taken back before the checks, as the last one runs velm again and later tests share this
    // environment.
    unsetenv("VELM_TEST_ARCHIVE_LIBRARY");

    EXPECT_EQ(written.out, "Error: -capture" + reason);
    EXPECT_EQ(written.status, 128);
    EXPECT_FALSE(std::filesystem::exists(scratch.path("other.tar.gz")));
    EXPECT_EQ(rooted.out, "Error: -root " + capture + reason);
    EXPECT_EQ(replayed.out, "Error: -replay " + capture + reason);
    EXPECT_EQ(replayed.status, 128);
    // A directory as root gives the normal answer even while the library could not be loaded.
    EXPECT_EQ(directory.out, run_velm(machine.root(), {"-a"}).out);
}

// The options that belong to one operation, and the lines that cannot go
// together.
struct MisuseCase {
    const char *name;
    // The word "CAPTURE" is replaced by the path of a real capture when the test runs, since that
    // path is not known when the parameters are built.
    std::vector<std::string> args;
    // The message without its last line, which is the same for all cases and is added by the test.
    std::string out;
};

void PrintTo(const MisuseCase &c, std::ostream *os) { *os << c.name; }

class CaptureMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(CaptureMisuse, IsRefusedWithAUsageError) {
    FakeMachine machine;
    velm::test::build_appliance(machine);
    ScratchDirectory scratch;
    // A valid capture must exist, so that the refusal comes from the combination of options and
    // not from a file that cannot be opened.
    ASSERT_EQ(run_velm(machine.root(), {"-capture", scratch.path("c.tar.gz")}).status, 0);
    std::vector<std::string> args;
    for (const std::string &word : GetParam().args) args.push_back(word == "CAPTURE" ? scratch.path("c.tar.gz") : word);
    CommandResult r = run_velm(machine.root(), args);
    EXPECT_EQ(r.out, GetParam().out + "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n");
    // 147 is 0x93, the code in the last line of the message.
    EXPECT_EQ(r.status, 147);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CaptureMisuse,
    ::testing::Values(
        MisuseCase{"compare_without_replay", {"-a", "-compare"}, "-compare should be used only after -replay <capture file>.\n"},
        MisuseCase{"root_with_replay",
                   {"-replay", "CAPTURE", "-root", "/"},
                   "Error: -root / cannot go with -replay, whose capture is the machine.\n"},
        MisuseCase{"replay_with_other_options",
                   {"-replay", "CAPTURE", "-legacy"},
                   "-replay takes no option but -compare: the capture holds the rest.\n"},
        MisuseCase{"diag_and_dmi_dump",
                   {"-sysinfo", "-diag", "a", "b", "-dmi_dump", "c"},
                   "-diag and -dmi_dump both name the SMBIOS data: give one of them.\n"}),
    [](const ::testing::TestParamInfo<MisuseCase> &p) { return p.param.name; });

}  // namespace

namespace {

// Captures written by velm 01.38 before its capture code moved, unpacking
// and replay included (an 8-port appliance with -config, the naming
// machine): replayed by this velm, they print what they printed then.
class EarlierCapture : public ::testing::TestWithParam<const char *> {};

TEST_P(EarlierCapture, ReplaysAsCaptured) {
    // Stored in the source tree next to the expected outputs and found relative to them, so the
    // test makes no capture of its own.
    std::string capture = std::string(VELM_E2E_EXPECTED_DIR) + "/../testdata/captures/" + GetParam();
    CommandResult r = run_velm(kNoMachine, {"-replay", capture, "-compare"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Needed because the next check looks for the absence of a text: an output without any verdict
    // would pass that one.
    EXPECT_NE(r.out.find("\n-compare: velm -a"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("prints otherwise"), std::string::npos) << r.out;
}

// No name generator here: the file names contain dashes and dots, which test names do not allow,
// so googletest numbers the two cases.
INSTANTIATE_TEST_SUITE_P(Files, EarlierCapture,
                         ::testing::Values("velm-01.38-8-ports.tar.gz", "velm-01.38-naming.tar.gz"));

}  // namespace
