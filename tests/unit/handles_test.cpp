// The file handles every reader opens its files with: what they refuse.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "harness/fake_machine.h"
#include "sys/handles.h"

namespace {

using velm::sys::File;

TEST(FileHandle, ARegularFileOpens) {
    velm::test::FakeMachine machine;
    machine.write_file("text", "line\n");
    File file(machine.path("text"), "r");
    ASSERT_TRUE(file);
    char buffer[16] = {};
    EXPECT_NE(std::fgets(buffer, sizeof buffer, file.get()), nullptr);
    EXPECT_STREQ(buffer, "line\n");
}

// fopen opens a directory for reading, and every read of it then fails:
// a reader would take it for an empty file.
TEST(FileHandle, ADirectoryIsRefused) {
    velm::test::FakeMachine machine;
    machine.make_dir("dir");
    for (const char *mode : {"r", "rb"}) {
        errno = 0;
        File file(machine.path("dir"), mode);
        EXPECT_FALSE(file) << mode;
        EXPECT_EQ(errno, EISDIR) << mode;
    }
}

// A device may never end: read line by line, /dev/zero would keep a reader
// going for ever. Writing to one stays possible.
TEST(FileHandle, ADeviceIsRefusedForReadingOnly) {
    errno = 0;
    File zero("/dev/zero", "r");
    EXPECT_FALSE(zero);
    EXPECT_EQ(errno, ENODEV);
    File null("/dev/null", "w");
    ASSERT_TRUE(null);
    EXPECT_GT(std::fputs("gone\n", null.get()), 0);
    EXPECT_TRUE(null.close());
}

}  // namespace

namespace {

using velm::sys::InputKind;
using velm::sys::open_input;

// A FIFO "fifo" in the machine, held open for writing with `bytes` waiting
// in it, so that opening it the old way would not wait either: a test fails
// rather than hangs. The writer keeps it so.
velm::sys::Descriptor fifo_with_bytes(velm::test::FakeMachine &machine, std::string_view bytes) {
    std::string fifo = machine.path("fifo");
    if (mkfifo(fifo.c_str(), 0600) != 0) return {};
    velm::sys::Descriptor writer(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (writer && write(writer.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {};
    return writer;
}

// A FIFO is no file: a reader that opened it would wait for a writer, then
// for its bytes.
TEST(InputFile, AFifoIsRefusedEvenWithAWriter) {
    velm::test::FakeMachine machine;
    std::string fifo = machine.path("fifo");
    velm::sys::Descriptor writer = fifo_with_bytes(machine, "SLOT_NAME=\"x\"\n");
    ASSERT_TRUE(writer);
    for (const char *mode : {"r", "rb"}) {
        errno = 0;
        File file(fifo, mode);
        EXPECT_FALSE(file) << mode;
        EXPECT_EQ(errno, ENXIO) << mode;
    }
    for (InputKind kind : {InputKind::regular_file, InputKind::regular_file_or_device}) {
        errno = 0;
        EXPECT_FALSE(open_input(AT_FDCWD, fifo.c_str(), kind));
        EXPECT_EQ(errno, ENXIO);
    }
}

// An attribute is opened without a look at what it is: its reads at an
// offset refuse what is no file. A FIFO with bytes waiting and a directory
// give nothing and do not wait; a file gives all it holds to one read.
TEST(InputFile, AnAttributeIsReadOnlyWhereItIsAFile) {
    velm::test::FakeMachine machine;
    velm::sys::Descriptor writer = fifo_with_bytes(machine, "00:90:0b:00:00:01\n");
    ASSERT_TRUE(writer);
    machine.make_dir("dir");
    machine.write_file("file", "up\n");
    char bytes[64] = {};
    for (const char *refused : {"fifo", "dir"}) {
        velm::sys::Descriptor fd = open_input(AT_FDCWD, machine.path(refused).c_str(), InputKind::attribute);
        ASSERT_TRUE(fd) << refused;
        EXPECT_EQ(velm::sys::read_once(fd.get(), bytes, sizeof bytes, 0), 0u) << refused;
        EXPECT_EQ(velm::sys::read_at(fd.get(), bytes, sizeof bytes, 0), 0u) << refused;
    }
    velm::sys::Descriptor file = open_input(AT_FDCWD, machine.path("file").c_str(), InputKind::attribute);
    ASSERT_TRUE(file);
    EXPECT_EQ(velm::sys::read_once(file.get(), bytes, sizeof bytes, 0), 3u);
    EXPECT_EQ(std::string(bytes, 3), "up\n");
    EXPECT_EQ(velm::sys::read_once(file.get(), bytes, sizeof bytes, 3), 0u);
    EXPECT_FALSE(open_input(AT_FDCWD, machine.path("missing").c_str(), InputKind::attribute));
}

// A link in an attribute's place may lead anywhere: it is looked at as any
// input is. A device it leads to is refused, not read; a FIFO too; a
// regular file is read as before.
TEST(InputFile, AnAttributeThatIsALinkIsLookedAt) {
    velm::test::FakeMachine machine;
    machine.write_file("file", "up\n");
    ASSERT_EQ(mkfifo(machine.path("fifo").c_str(), 0600), 0);
    machine.make_symlink("to_device", "/dev/zero");
    machine.make_symlink("to_fifo", "fifo");
    machine.make_symlink("to_file", "file");
    const std::pair<const char *, int> refused[] = {{"to_device", ENODEV}, {"to_fifo", ENXIO}};
    for (const auto &[link, error] : refused) {
        errno = 0;
        EXPECT_FALSE(open_input(AT_FDCWD, machine.path(link).c_str(), InputKind::attribute)) << link;
        EXPECT_EQ(errno, error) << link;
    }
    velm::sys::Descriptor file = open_input(AT_FDCWD, machine.path("to_file").c_str(), InputKind::attribute);
    ASSERT_TRUE(file);
    char bytes[64] = {};
    EXPECT_EQ(velm::sys::read_once(file.get(), bytes, sizeof bytes, 0), 3u);
    EXPECT_EQ(std::string(bytes, 3), "up\n");
}

TEST(InputFile, ASocketIsRefused) {
    velm::test::FakeMachine machine;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = machine.path("socket");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    velm::sys::Descriptor server(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(server.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    errno = 0;
    EXPECT_FALSE(File(path, "r"));
    EXPECT_EQ(errno, ENXIO);
}

// A character device only where the reader maps one (/dev/mem); it is then
// read blocking, like any device.
TEST(InputFile, ACharacterDeviceOnlyWhereAllowed) {
    errno = 0;
    EXPECT_FALSE(open_input(AT_FDCWD, "/dev/null", InputKind::regular_file));
    EXPECT_EQ(errno, ENODEV);
    velm::sys::Descriptor null = open_input(AT_FDCWD, "/dev/null", InputKind::regular_file_or_device);
    ASSERT_TRUE(null);
    EXPECT_EQ(fcntl(null.get(), F_GETFL) & O_NONBLOCK, 0);

    velm::test::FakeMachine machine;
    machine.make_dir("dir");
    machine.write_file("file", "0123456789");
    errno = 0;
    EXPECT_FALSE(open_input(AT_FDCWD, machine.path("dir").c_str(), InputKind::regular_file_or_device));
    EXPECT_EQ(errno, EISDIR);
    // Relative to a directory, and read at an offset.
    velm::sys::Descriptor root(open(machine.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    velm::sys::Descriptor file = open_input(root.get(), "file");
    ASSERT_TRUE(file);
    char bytes[8] = {};
    EXPECT_EQ(velm::sys::read_at(file.get(), bytes, 4, 6), 4u);
    EXPECT_EQ(std::string(bytes), "6789");
    EXPECT_EQ(velm::sys::read_at(file.get(), bytes, 4, 8), 2u);  // the file ends
}

}  // namespace
