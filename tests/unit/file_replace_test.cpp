// The one file-replace helper: what it does with whatever is at the path,
// and the status and errno it gives back (the errno is for a message naming
// the reason).

#include "sys/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/file_size_limit.h"
#include "harness/file_text.h"
#include "sys/handles.h"

namespace {

using velm::sys::ReplaceResult;
using velm::sys::ReplaceStatus;
using velm::test::read_file;

const char kText[] = "new report\n";

bool write_text(FILE *out) { return std::fputs(kText, out) >= 0; }

// The helper's files go into "out" of a scratch directory.
class FileReplace : public ::testing::Test {
protected:
    FileReplace() { machine.make_dir("out"); }

    std::string out(const std::string &name) const { return machine.path("out/" + name); }

    std::vector<std::string> out_entries() const { return velm::test::directory_entries(machine.path("out")); }

    // What is in the pipe's read end now, without waiting.
    static std::string drain(int fd) {
        std::string text;
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        char buffer[256];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        fcntl(fd, F_SETFL, flags);
        return text;
    }

    velm::test::FakeMachine machine;
};

TEST_F(FileReplace, WritesTheFileWithTheRightsTheUmaskGives) {
    mode_t saved = umask(027);
    ReplaceResult r = velm::sys::replace_file(out("report"), write_text);
    umask(saved);
    EXPECT_EQ(r.status, ReplaceStatus::kOk);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(read_file(out("report")), kText);
    struct stat st{};
    ASSERT_EQ(stat(out("report").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(out_entries(), std::vector<std::string>{"report"});
}

TEST_F(FileReplace, AWriterThatGivesUpReplacesNothing) {
    machine.write_file("out/report", "old\n");
    ReplaceResult r = velm::sys::replace_file(out("report"), [](FILE *stream) {
        std::fputs("half", stream);
        return false;
    });
    EXPECT_EQ(r.status, ReplaceStatus::kCannotWrite);
    EXPECT_NE(r.error, 0);
    EXPECT_EQ(read_file(out("report")), "old\n");
    EXPECT_EQ(out_entries(), std::vector<std::string>{"report"});
}

// A file-size limit binds root too; the write then fails with EFBIG (the
// signal it would raise is ignored, as the command ignores it).
TEST_F(FileReplace, AFailedWriteKeepsTheOldFileAndNamesTheReason) {
    machine.write_file("out/report", "old\n");
    ReplaceResult r;
    {
        velm::test::FileSizeLimit limit(4);
        ASSERT_TRUE(limit);
        r = velm::sys::replace_file(out("report"), write_text);
    }
    EXPECT_EQ(r.status, ReplaceStatus::kCannotWrite);
    EXPECT_EQ(r.error, EFBIG) << std::strerror(r.error);
    EXPECT_EQ(read_file(out("report")), "old\n");
    EXPECT_EQ(out_entries(), std::vector<std::string>{"report"});
}

// What can be at the path besides a regular file or a link, and what the
// helper gives back for it; the scratch directory is left as it was.
enum class Planted { kNothingNamed, kMissingDirectory, kDirectory, kFifo, kSocket, kFullDevice, kClosedDescriptor,
                     kReadOnlyDescriptor };

struct RefusedCase {
    const char *name;
    Planted planted;
    ReplaceStatus status;
    int error;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedPath : public FileReplace, public ::testing::WithParamInterface<RefusedCase> {
protected:
    ~RefusedPath() override {
        if (held_ >= 0) close(held_);
    }

    // Puts it in place; returns the path to write.
    std::string plant(Planted planted) {
        std::string path = out("report");
        switch (planted) {
            case Planted::kNothingNamed:
                return "";
            case Planted::kMissingDirectory:
                return out("missing/report");
            case Planted::kDirectory:
                machine.write_file("out/report/kept", "kept\n");
                return path;
            case Planted::kFifo:
                // With a reader, a writer that opened the FIFO would not
                // block, and what it wrote would show.
                EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                held_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                return path;
            case Planted::kSocket: {
                int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
                close(fd);
                return path;
            }
            case Planted::kFullDevice:
                return "/dev/full";
            case Planted::kClosedDescriptor: {
                int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                close(fd);
                return "/dev/fd/" + std::to_string(fd);
            }
            case Planted::kReadOnlyDescriptor:
                machine.write_file("out/read-only", "kept\n");
                held_ = open(out("read-only").c_str(), O_RDONLY | O_CLOEXEC);
                return "/dev/fd/" + std::to_string(held_);
        }
        return path;
    }

    int held_ = -1;
};

TEST_P(RefusedPath, FailsWithItsStatusAndReason) {
    const RefusedCase &c = GetParam();
    if (c.planted == Planted::kFullDevice && access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::string path = plant(c.planted);
    std::vector<std::string> before = out_entries();
    ReplaceResult r = velm::sys::replace_file(path, write_text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    EXPECT_EQ(out_entries(), before);  // nothing left behind
    if (c.planted == Planted::kDirectory) {
        EXPECT_EQ(read_file(out("report/kept")), "kept\n");
    }
    if (c.planted == Planted::kReadOnlyDescriptor) {
        EXPECT_EQ(read_file(out("read-only")), "kept\n");
    }
    if (c.planted == Planted::kFifo) {
        struct stat st{};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(drain(held_), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPath,
    ::testing::Values(RefusedCase{"empty", Planted::kNothingNamed, ReplaceStatus::kCannotCreate, ENOENT},
                      RefusedCase{"missing_directory", Planted::kMissingDirectory, ReplaceStatus::kCannotCreate,
                                  ENOENT},
                      RefusedCase{"directory", Planted::kDirectory, ReplaceStatus::kCannotCreate, EISDIR},
                      RefusedCase{"fifo", Planted::kFifo, ReplaceStatus::kCannotCreate, EINVAL},
                      RefusedCase{"socket", Planted::kSocket, ReplaceStatus::kCannotCreate, EINVAL},
                      RefusedCase{"full_device", Planted::kFullDevice, ReplaceStatus::kCannotWrite, ENOSPC},
                      RefusedCase{"closed_descriptor", Planted::kClosedDescriptor, ReplaceStatus::kCannotCreate,
                                  EBADF},
                      RefusedCase{"read_only_descriptor", Planted::kReadOnlyDescriptor,
                                  ReplaceStatus::kCannotCreate, EINVAL}),
    [](const ::testing::TestParamInfo<RefusedCase> &p) { return std::string(p.param.name); });

// A link is replaced by the file whatever it points at. Followed to a
// device, it would have root write the report into /dev/port or the like;
// /dev/full shows it here, where the write would fail.
TEST_F(FileReplace, ALinkToADeviceIsReplacedNotFollowed) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    machine.make_symlink("out/report", "/dev/full");
    ReplaceResult r = velm::sys::replace_file(out("report"), write_text);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    struct stat st{};
    ASSERT_EQ(lstat(out("report").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(out("report")), kText);
}

TEST_F(FileReplace, ADeviceNodeIsWrittenDirectly) {
    ReplaceResult r = velm::sys::replace_file("/dev/null", write_text);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    struct stat st{};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The process's own descriptors by name: written through a duplicate, so
// the descriptor stays open and the text goes where it points. Names whose
// directory part only resolves there count too: taken for links, they
// would be replaced.
TEST_F(FileReplace, OwnDescriptorsAreWrittenThroughByName) {
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/", "/dev/./fd/", "/proc/self/../self/fd/", "//dev//fd/"}) {
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        std::string path = prefix + std::to_string(pipe_fds[1]);
        ReplaceResult r = velm::sys::replace_file(path, write_text);
        EXPECT_EQ(r.status, ReplaceStatus::kOk) << path << ": " << std::strerror(r.error);
        EXPECT_EQ(drain(pipe_fds[0]), kText) << path;
        EXPECT_EQ(write(pipe_fds[1], "x", 1), 1) << path << ": the descriptor was closed";
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    EXPECT_EQ(out_entries(), std::vector<std::string>{});
}

// A file opened for append (velm -o /dev/stdout >> log) is appended to, not
// reopened and truncated.
TEST_F(FileReplace, ADescriptorOpenForAppendIsAppendedTo) {
    machine.write_file("out/log", "earlier\n");
    velm::sys::Descriptor log(open(out("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(log);
    ReplaceResult r = velm::sys::replace_file("/dev/fd/" + std::to_string(log.get()), write_text);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    EXPECT_EQ(read_file(out("log")), std::string("earlier\n") + kText);
}

// Text the process buffered for the same descriptor comes out first.
TEST_F(FileReplace, WhatWasPrintedBeforeComesFirst) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    velm::sys::File earlier(fdopen(dup(pipe_fds[1]), "w"));
    ASSERT_TRUE(earlier);
    std::fputs("printed before\n", earlier.get());
    ReplaceResult r = velm::sys::replace_file("/dev/fd/" + std::to_string(pipe_fds[1]), write_text);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    earlier.close();
    EXPECT_EQ(drain(pipe_fds[0]), std::string("printed before\n") + kText);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

// The umask is the whole process's: a helper that cleared it for a moment
// would give a file another thread creates then the rights 0666.
TEST_F(FileReplace, LeavesTheUmaskAloneWhileOtherThreadsCreateFiles) {
    mode_t saved = umask(022);
    std::atomic<bool> done{false};
    std::atomic<int> too_open{0};
    std::string probe = out("probe");
    std::thread creator([&] {
        while (!done) {
            velm::sys::Descriptor fd(open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            struct stat st{};
            if (fd && fstat(fd.get(), &st) == 0 && (st.st_mode & 022) != 0) ++too_open;
            unlink(probe.c_str());
        }
    });
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(velm::sys::replace_file(out("report"), write_text));
    done = true;
    creator.join();
    umask(saved);
    EXPECT_EQ(too_open, 0);
    EXPECT_EQ(umask(saved), saved);
}

// Another account's drop box: files are made in it, though it cannot be listed.
TEST_F(FileReplace, WritesIntoADirectoryThatCannotBeListed) {
    machine.make_dir("out/box");
    ASSERT_EQ(chmod(out("box").c_str(), 0333), 0);
    ReplaceResult r = velm::sys::replace_file(out("box/report"), write_text);
    chmod(out("box").c_str(), 0755);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    EXPECT_EQ(read_file(out("box/report")), kText);
    EXPECT_EQ(velm::test::directory_entries(out("box")), std::vector<std::string>{"report"});
}

// The file, its temporary file and the rename stay in the directory opened,
// whatever takes its path afterwards.
TEST_F(FileReplace, WritesIntoTheDirectoryOpenedEvenWhenItsPathMoves) {
    machine.make_dir("out/d");
    velm::sys::Descriptor dir = velm::sys::open_directory(out("d"));
    ASSERT_TRUE(dir);
    ASSERT_EQ(rename(out("d").c_str(), out("moved").c_str()), 0);
    machine.make_dir("out/elsewhere");
    ASSERT_EQ(symlink("elsewhere", out("d").c_str()), 0);
    ReplaceResult r = velm::sys::replace_file_at(dir.get(), "report", write_text);
    EXPECT_EQ(r.status, ReplaceStatus::kOk) << std::strerror(r.error);
    EXPECT_EQ(read_file(out("moved/report")), kText);
    EXPECT_EQ(velm::test::directory_entries(out("moved")), std::vector<std::string>{"report"});
    EXPECT_EQ(velm::test::directory_entries(out("elsewhere")), std::vector<std::string>{});
    // A link in the directory's own place is not opened as the directory.
    EXPECT_FALSE(velm::sys::open_directory(out("d")));
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << std::strerror(errno);
}

}  // namespace
