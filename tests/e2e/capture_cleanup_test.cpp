// However a run over a capture ends (a closed pipe, a signal at any point
// of the unpack, a capture deeper than the open-file limit), the private
// directory it was unpacked into goes with it; and it is made only below a
// TMPDIR that nobody else can tamper with.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "harness/capture_files.h"
#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

using velm::test::CommandResult;
using velm::test::ScratchDirectory;
using Clock = std::chrono::steady_clock;

constexpr const char *kNoMachine = "/nonexistent/velm-capture-test";

// velm_under_root in a process of its own, with TMPDIR set, standard output
// on `out_fd` (or /dev/null) and, when above 0, an open-file limit.
struct Velm {
    pid_t pid = -1;

    Velm(std::vector<std::string> words, const std::string &tmpdir, int out_fd = -1, rlim_t open_files = 0) {
        std::string velm = velm::test::velm_under_root_path();
        words.insert(words.begin(), {"velm_under_root", kNoMachine});
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::string variable = "TMPDIR=" + tmpdir;
        std::vector<char *> env{variable.data(), nullptr};
        pid = fork();
        if (pid == 0) {
            int out = out_fd >= 0 ? out_fd : open("/dev/null", O_WRONLY);
            dup2(out, STDOUT_FILENO);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            if (open_files > 0) {
                rlimit limit{open_files, open_files};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            execve(velm.c_str(), argv.data(), env.data());
            _exit(127);
        }
    }

    // The wait status.
    int wait() const {
        int status = 0;
        return waitpid(pid, &status, 0) == pid ? status : -1;
    }
};

// Waits until `directory` holds an entry (velm has begun to unpack); false
// after 20 s.
bool unpacking_in(const std::string &directory) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (velm::test::directory_entries(directory).empty()) {
        if (Clock::now() > deadline) return false;
        usleep(200);
    }
    return true;
}

class CaptureCleanup : public ::testing::Test {
protected:
    CaptureCleanup() { std::filesystem::create_directory(tmp); }

    // A capture of `entries` empty files, made once per size for the suite.
    static std::string many(int entries) {
        static ScratchDirectory archives;
        std::string path = archives.path("many-" + std::to_string(entries) + ".tar.gz");
        if (!std::filesystem::exists(path)) {
            EXPECT_EQ(velm::test::archive_tool({"many", std::to_string(entries), path}).status, 0);
        }
        return path;
    }

    ScratchDirectory scratch;
    std::string tmp = scratch.path("tmp");
};

// A reader gone before velm writes (`| true`): the write fails, velm ends
// with the status of a failed write instead of dying of SIGPIPE with the
// capture left behind.
TEST_F(CaptureCleanup, AClosedPipeEndsTheRunAndTheDirectoryGoes) {
    velm::test::FakeMachine machine;
    velm::test::build_appliance(machine);
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(velm::test::run_velm(machine.root(), {"-capture", capture}).status, 0);
    for (const char *operation : {"-a", "-replay"}) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        close(pipe_fds[0]);
        std::vector<std::string> words = operation == std::string("-a") ? std::vector<std::string>{"-a", "-root", capture}
                                                                         : std::vector<std::string>{"-replay", capture};
        Velm velm(words, tmp, pipe_fds[1]);
        close(pipe_fds[1]);
        int status = velm.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 131) << operation << ": wait status " << status;
        EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{}) << operation;
    }
}

// `| head -1`: the reader takes a line and goes.
TEST_F(CaptureCleanup, AReaderThatStopsEarlyLeavesNothingBehind) {
    velm::test::FakeMachine machine;
    velm::test::build_appliance(machine);
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(velm::test::run_velm(machine.root(), {"-capture", capture}).status, 0);
    std::string velm = velm::test::velm_under_root_path();
    std::string line = "TMPDIR=" + tmp + " " + velm + " " + kNoMachine + " -replay " + capture + " | head -1";
    FILE *shell = popen(line.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char first[256] = "";
    EXPECT_NE(std::fgets(first, sizeof first, shell), nullptr);
    EXPECT_TRUE(std::string(first).starts_with("output of velm -a: exit status 0, ")) << first;
    pclose(shell);
    EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{});
}

// Each of the four signals, at random points of an unpack: velm removes
// what it unpacked and then dies of the signal, well within a second.
TEST_F(CaptureCleanup, ASignalAtAnyPointEndsTheUnpackSoonAndLeavesNothing) {
    std::string capture = many(40000);
    std::mt19937 random(std::random_device{}());
    double slowest = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int round = 0; round < 3; ++round) {
            Velm velm({"-a", "-root", capture}, tmp);
            ASSERT_TRUE(unpacking_in(tmp));
            usleep(std::uniform_int_distribution<useconds_t>(0, 200000)(random));
            auto sent = Clock::now();
            kill(velm.pid, signal);
            int status = velm.wait();
            double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
            slowest = std::max(slowest, seconds);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ": " << status;
            EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{}) << "signal " << signal;
            // A generous bound for a loaded machine under the sanitizers.
            EXPECT_LT(seconds, 3.0) << "signal " << signal;
        }
    }
    std::printf("slowest end after a signal: %.3f s\n", slowest);
}

// The largest capture velm takes, interrupted half-way.
TEST_F(CaptureCleanup, TheLargestCaptureInterruptedStopsSoon) {
    std::string capture = many(199990);
    Velm velm({"-a", "-root", capture}, tmp);
    ASSERT_TRUE(unpacking_in(tmp));
    usleep(300000);
    auto sent = Clock::now();
    kill(velm.pid, SIGINT);
    int status = velm.wait();
    double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("200,000-entry capture: ended %.3f s after SIGINT\n", seconds);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{});
    EXPECT_LT(seconds, 3.0);
}

// A chain of 1,100 directories, more than the 256 files velm may hold
// open: refused at its 65th level, and what was made is removed.
TEST_F(CaptureCleanup, AChainDeeperThanTheOpenFileLimitIsRefusedAndRemoved) {
    std::string capture = scratch.path("deep.tar.gz");
    ASSERT_EQ(velm::test::archive_tool({"hostile", "deep", capture, "unused"}).status, 0);
    Velm velm({"-a", "-root", capture}, tmp, -1, 256);
    int status = velm.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 129) << status;
    EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{});
}

// A TMPDIR that someone else may change under velm is refused, named, and
// nothing is made in it; one with the sticky bit, as /tmp, is fine.
struct TmpdirCase {
    const char *name;
    mode_t mode;
    uid_t owner;  // 0: velm's own (root or not)
    const char *says;  // null: accepted
};

void PrintTo(const TmpdirCase &c, std::ostream *os) { *os << c.name; }

class UnsafeTmpdir : public ::testing::TestWithParam<TmpdirCase> {};

TEST_P(UnsafeTmpdir, IsRefusedWithItsName) {
    const TmpdirCase &c = GetParam();
    if (c.owner != 0 && geteuid() != 0) GTEST_SKIP() << "giving a directory to another account needs root";
    velm::test::FakeMachine machine;
    velm::test::build_appliance(machine);
    ScratchDirectory scratch;
    std::string capture = scratch.path("c.tar.gz");
    ASSERT_EQ(velm::test::run_velm(machine.root(), {"-capture", capture}).status, 0);
    std::string tmp = scratch.path("tmp");
    std::filesystem::create_directory(tmp);
    ASSERT_EQ(chmod(tmp.c_str(), c.mode), 0);
    if (c.owner != 0) {
        ASSERT_EQ(chown(tmp.c_str(), c.owner, c.owner), 0);
    }

    setenv("TMPDIR", tmp.c_str(), 1);
    CommandResult r = velm::test::run_velm(kNoMachine, {"-a", "-root", capture});
    unsetenv("TMPDIR");
    if (c.says == nullptr) {
        EXPECT_EQ(r.status, 0) << r.out;
    } else {
        EXPECT_EQ(r.out, "Error: -root " + capture + " cannot be unpacked: cannot make a temporary directory in " + tmp +
                             ", refused as TMPDIR: " + c.says + ".\nError: VELM_ERR_OPEN_FILE (0x80)\n");
        EXPECT_EQ(r.status, 128);
    }
    EXPECT_EQ(velm::test::directory_entries(tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UnsafeTmpdir,
    ::testing::Values(TmpdirCase{"world_writable", 0777, 0, "others may write to it and it has no sticky bit"},
                      TmpdirCase{"group_writable", 0775, 0, "others may write to it and it has no sticky bit"},
                      TmpdirCase{"another_account", 0755, 65534, "it belongs to another account (uid 65534)"},
                      TmpdirCase{"sticky", 01777, 0, nullptr}, TmpdirCase{"private", 0700, 0, nullptr}),
    [](const ::testing::TestParamInfo<TmpdirCase> &p) { return p.param.name; });

}  // namespace
