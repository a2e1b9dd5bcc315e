// The file handle every reader opens its files with: what it refuses.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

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
