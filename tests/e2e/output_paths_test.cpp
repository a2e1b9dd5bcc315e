// What the command does with whatever is at the path of a file it writes,
// -o's report and morsk.cfg alike: it runs as root, often in directories
// other accounts can write to. A file is replaced whole or not at all,
// never through a link, and leaves no temporary file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "sys/handles.h"

namespace {

using velm::test::CommandResult;
using velm::test::ProcessSetup;
using velm::test::read_file;

const std::string kOpenFileError = "Error: VELM_ERR_OPEN_FILE (0x80)\n";
const std::string kCloseFileError = "Error: VELM_ERR_CLOSE_FILE (0x83)\n";

// The two files the command writes: -o's at the path given, morsk.cfg in
// the working directory.
struct Output {
    const char *name;
    const char *file_name;
    bool report;
    int write_failure_status;  // a write that fails: -o tells it apart, morsk.cfg does not
    const std::string *write_failure_out;
};

void PrintTo(const Output &o, std::ostream *os) { *os << o.name; }

const Output kReport{"report", "report.txt", true, 131, &kCloseFileError};
const Output kMorskCfg{"morsk_cfg", "morsk.cfg", false, 128, &kOpenFileError};

// The file goes into "out"; "victim" beside it is what a planted link
// points at.
class OutputPath : public velm::test::ApplianceFixture {
protected:
    explicit OutputPath(const Output &output) : output_(output) {
        machine.make_dir("out");
        machine.make_dir("fresh");
        machine.write_file("victim", "precious\n");
    }

    std::string relative() const { return std::string("out/") + output_.file_name; }
    std::string target() const { return machine.path(relative()); }

    // Runs the command writing its file into `dir`.
    CommandResult write_into(const std::string &dir, ProcessSetup setup = {}) {
        std::vector<std::string> args;
        if (output_.report) {
            args = {"-o", machine.path(dir + "/" + output_.file_name)};
        } else {
            args = {"-morsk.cfg"};
            setup.cwd = machine.path(dir);
        }
        args.push_back("-smbios_cfg");
        args.push_back(slot_file);
        return velm::test::run_velm(machine.root(), args, setup);
    }
    CommandResult write(ProcessSetup setup = {}) { return write_into("out", setup); }

    struct Written {
        std::string out;
        std::string file;
    };
    // What the command prints and writes into an empty directory.
    Written fresh_run() {
        CommandResult r = write_into("fresh");
        EXPECT_EQ(r.status, 0);
        Written fresh{r.out, read_file(machine.path(std::string("fresh/") + output_.file_name))};
        EXPECT_NE(fresh.file, "");
        return fresh;
    }

    std::vector<std::string> out_entries() const { return velm::test::directory_entries(machine.path("out")); }

    bool is_regular_file() const {
        struct stat st{};
        return lstat(target().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    const Output output_;
};

// --- Whatever was at the path --------------------------------------------------

enum class Planted { kLinkToAFile, kDanglingLink, kHardLink, kLinkToADevice, kLinkToADirectory, kDirectory, kFifo };

struct PlantedCase {
    const char *name;
    Planted planted;
    bool replaced;  // else refused with 0x80
};

void PrintTo(const PlantedCase &c, std::ostream *os) { *os << c.name; }

const PlantedCase kPlantedCases[] = {
    {"link_to_a_file", Planted::kLinkToAFile, true},
    {"dangling_link", Planted::kDanglingLink, true},
    {"hard_link", Planted::kHardLink, true},
    // Followed, root would write into the device (/dev/port, /dev/mem);
    // into /dev/full the write would fail.
    {"link_to_a_device", Planted::kLinkToADevice, true},
    {"link_to_a_directory", Planted::kLinkToADirectory, true},
    {"directory", Planted::kDirectory, false},
    {"fifo", Planted::kFifo, false},
};

class WhatWasThere : public OutputPath, public ::testing::WithParamInterface<std::tuple<Output, PlantedCase>> {
protected:
    WhatWasThere() : OutputPath(std::get<0>(GetParam())) {}
    ~WhatWasThere() override {
        if (fifo_reader_ >= 0) close(fifo_reader_);
    }

    void plant(Planted planted) {
        switch (planted) {
            case Planted::kLinkToAFile:
                machine.make_symlink(relative(), "../victim");
                break;
            case Planted::kDanglingLink:
                machine.make_symlink(relative(), "../absent");
                break;
            case Planted::kHardLink:
                ASSERT_EQ(link(machine.path("victim").c_str(), target().c_str()), 0) << std::strerror(errno);
                break;
            case Planted::kLinkToADevice:
                machine.make_symlink(relative(), "/dev/full");
                break;
            case Planted::kLinkToADirectory:
                machine.write_file("dir/kept", "kept\n");
                machine.make_symlink(relative(), "../dir");
                break;
            case Planted::kDirectory:
                machine.write_file(relative() + "/kept", "kept\n");
                break;
            case Planted::kFifo:
                // With a reader, a command that opened the FIFO would not
                // block but write into it, and the test would see that.
                ASSERT_EQ(mkfifo(target().c_str(), 0600), 0);
                fifo_reader_ = open(target().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(fifo_reader_, 0);
                break;
        }
    }

    int fifo_reader_ = -1;
};

TEST_P(WhatWasThere, IsReplacedOrRefusedLeavingEverythingElseAlone) {
    const PlantedCase &c = std::get<1>(GetParam());
    if (c.planted == Planted::kLinkToADevice && access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Written fresh = fresh_run();
    plant(c.planted);
    CommandResult r = write();
    if (c.replaced) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, fresh.out);
        EXPECT_TRUE(is_regular_file());
        if (is_regular_file()) {  // a link left in place may lead to a device without end
            EXPECT_EQ(read_file(target()), fresh.file);
        }
    } else {
        EXPECT_EQ(r.status, 128);
        EXPECT_EQ(r.out, kOpenFileError);
    }
    EXPECT_EQ(read_file(machine.path("victim")), "precious\n");
    EXPECT_FALSE(std::filesystem::exists(machine.path("absent")));
    EXPECT_EQ(out_entries(), std::vector<std::string>{output_.file_name});  // no temporary file
    if (c.planted == Planted::kLinkToADirectory) {
        EXPECT_EQ(read_file(machine.path("dir/kept")), "kept\n");
    }
    if (c.planted == Planted::kDirectory) {
        EXPECT_EQ(read_file(target() + "/kept"), "kept\n");
    }
    if (c.planted == Planted::kFifo) {
        char byte;
        EXPECT_LE(read(fifo_reader_, &byte, 1), 0) << "the command wrote into the FIFO";
        struct stat st{};
        ASSERT_EQ(lstat(target().c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WhatWasThere,
                         ::testing::Combine(::testing::Values(kReport, kMorskCfg), ::testing::ValuesIn(kPlantedCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Output, PlantedCase>> &p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// --- A write that fails ------------------------------------------------------

class FailedWrite : public OutputPath, public ::testing::WithParamInterface<Output> {
protected:
    FailedWrite() : OutputPath(GetParam()) {}

    void expect_the_old_file_kept(const CommandResult &r, const std::string &old) {
        EXPECT_EQ(r.status, output_.write_failure_status);
        EXPECT_EQ(r.out, *output_.write_failure_out);
        EXPECT_EQ(read_file(target()), old);
    }
};

// A file-size limit (ulimit -f) binds root too: the write fails with EFBIG
// instead of the command being killed half-way through.
TEST_P(FailedWrite, UnderAFileSizeLimitKeepsTheOldFile) {
    const std::string old = std::string(64, 'o') + "\n";
    machine.write_file(relative(), old);
    ProcessSetup setup;
    setup.file_size_limit = 16;
    CommandResult r = write(setup);
    expect_the_old_file_kept(r, old);
    EXPECT_EQ(out_entries(), std::vector<std::string>{output_.file_name});
}

// A file system that is full: a small tmpfs in a private mount namespace,
// which needs root.
TEST_P(FailedWrite, OnAFullFileSystemKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    std::string out = machine.path("out");
    ASSERT_EQ(mount("velm-test", out.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755"), 0)
        << std::strerror(errno);
    const std::string old = "old contents\n";
    machine.write_file(relative(), old);
    // Fill what is left.
    {
        velm::sys::Descriptor filler(open((out + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(filler);
        std::string block(4096, 'f');
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
    }
    CommandResult r = write();
    expect_the_old_file_kept(r, old);
    std::vector<std::string> entries = out_entries();
    EXPECT_EQ(umount2(out.c_str(), MNT_DETACH), 0);
    std::vector<std::string> expected{"filler", output_.file_name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite, ::testing::Values(kReport, kMorskCfg),
                         [](const ::testing::TestParamInfo<Output> &p) { return std::string(p.param.name); });

// --- Devices and the command's own output -----------------------------------

class ReportToADevice : public OutputPath {
protected:
    ReportToADevice() : OutputPath(kReport) {}
};

TEST_F(ReportToADevice, DevNullTakesIt) {
    CommandResult r = run({"-o", "/dev/null"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(ReportToADevice, DevStdoutOnAPipeShowsIt) {
    CommandResult r = run({"-o", "/dev/stdout"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run({"-a"}).out);
}

// velm -o /dev/stdout >> log: appended to the log, not truncating it.
TEST_F(ReportToADevice, DevStdoutOnAFileOpenForAppendAddsToIt) {
    machine.write_file("log", "earlier line\n");
    ProcessSetup setup;
    setup.stdout_append = machine.path("log");
    CommandResult r = velm::test::run_velm(machine.root(), {"-o", "/dev/stdout", "-smbios_cfg", slot_file}, setup);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(machine.path("log")), "earlier line\n" + run({"-a"}).out);
}

}  // namespace
