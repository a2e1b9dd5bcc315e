// The copy of what a run read: each path followed as the kernel follows it,
// links stored as links, memory never.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "capture/machine_copier.h"
#include "harness/fake_machine.h"
#include "smbios/entry_point.h"

namespace {

using velm::capture::copy_machine;
using velm::capture::Member;
using velm::capture::ReadRecorder;

// "kind path [data]" for each member, by path.
std::map<std::string, std::string> by_path(const std::vector<Member> &members) {
    std::map<std::string, std::string> found;
    for (const Member &member : members) {
        const char *kind = member.kind == Member::Kind::directory ? "dir"
                           : member.kind == Member::Kind::link    ? "link"
                                                                  : "file";
        // The map keeps one entry per path, so a second member with the same path would overwrite
        // the first unseen; the check comes before the assignment for that reason.
        EXPECT_EQ(found.count(member.path), 0u) << member.path << " stored twice";
        // An empty file still gets the separating space and reads "file ", while a directory is
        // just "dir".
        found[member.path] = std::string(kind) + (member.kind == Member::Kind::directory ? "" : " " + member.data);
    }
    return found;
}

// The tests call the recorder by hand in place of a real run, so what the machine holds and what
// counts as read are set up separately.
class MachineCopy : public ::testing::Test {
protected:
    // Each call makes a fresh copy from everything recorded so far, so a test can record more
    // between two calls. The root is passed with a trailing slash here and without one in the
    // listing test; both spellings have to work.
    std::map<std::string, std::string> copied() { return by_path(copy_machine(recorder, machine.root() + "/").members); }

    velm::test::FakeMachine machine;
    ReadRecorder recorder;
};

TEST_F(MachineCopy, FollowsEachPathThroughItsLinks) {
    machine.write_file("sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0/net/eth0/address", "00:11:22:33:44:55\n");
    machine.make_symlink("sys/class/net/eth0", "../../devices/pci0000:00/0000:00:1c.0/0000:01:00.0/net/eth0");
    // The target counts from the directory that holds the link: from net/eth0, "../.." is
    // 0000:01:00.0, which is why device/config ends up as that function's config file.
    machine.make_symlink("sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0/net/eth0/device", "../..");
    machine.write_file("sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0/config", "CONFIG");
    recorder.resolved("/sys/class/net/eth0/address");
    recorder.resolved("/sys/class/net/eth0/device/config");
    // The link is followed before the ".." parts are applied: three steps up from the real
    // net/eth0 lead to 0000:00:1c.0, not to /sys as the text of the path suggests.
    recorder.resolved("/sys/class/net/eth0/../../../nowhere/x");  // ".." of the link's target; then nothing there

    std::map<std::string, std::string> members = copied();
    const std::string device = "sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0";
    EXPECT_EQ(members["sys/class/net/eth0"], "link ../../devices/pci0000:00/0000:00:1c.0/0000:01:00.0/net/eth0");
    EXPECT_EQ(members[device + "/net/eth0/address"], "file 00:11:22:33:44:55\n");
    EXPECT_EQ(members[device + "/net/eth0/device"], "link ../..");
    EXPECT_EQ(members[device + "/config"], "file CONFIG");
    EXPECT_EQ(members["sys/devices/pci0000:00"], "dir");
    // The file is stored once, at its real place, and the stored link leads there. Absence is
    // tested with count, because operator[] would insert an empty entry.
    EXPECT_EQ(members.count("sys/class/net/eth0/address"), 0u);
    EXPECT_EQ(members.count("nowhere"), 0u);
}

TEST_F(MachineCopy, ListedEntriesAreStoredAsWhatTheyAreFilesEmpty) {
    machine.write_file("sys/class/net/bonding_masters", "bond0\n");
    machine.write_file("sys/class/net/read", "contents\n");
    machine.make_symlink("sys/class/net/eth0", "../../devices/virtual/net/eth0");
    machine.make_dir("sys/class/net/dir");
    // A fifo is neither directory, link nor regular file, so it gives no member, yet its name
    // stays in the listing below.
    ASSERT_EQ(mkfifo(machine.path("sys/class/net/fifo").c_str(), 0600), 0);
    const std::string opened = machine.path("sys/class/net");
    for (const char *name : {".", "..", "bonding_masters", "read", "eth0", "dir", "fifo"}) recorder.listed(opened, name);
    recorder.listed(opened, "eth0");
    recorder.resolved("/sys/class/net/read");
    // A directory outside the machine is no listing of it.
    recorder.listed(machine.root() + "-other/sys", "x");

    velm::capture::MachineCopy copy = copy_machine(recorder, machine.root());
    std::map<std::string, std::string> members = by_path(copy.members);
    EXPECT_EQ(members["sys/class/net/bonding_masters"], "file ");
    EXPECT_EQ(members["sys/class/net/read"], "file contents\n");
    EXPECT_EQ(members["sys/class/net/eth0"], "link ../../devices/virtual/net/eth0");
    EXPECT_EQ(members["sys/class/net/dir"], "dir");
    EXPECT_EQ(members.count("sys/class/net/fifo"), 0u);
    // The key is the opened path with the machine's root taken off. Names keep the order they were
    // reported in, and the second "eth0" adds nothing. The "-other" directory begins with the same
    // characters as the root, so a plain prefix match would wrongly add a key for it.
    EXPECT_EQ(copy.listings, (std::map<std::string, std::vector<std::string>>{
                                 {"/sys/class/net", {".", "..", "bonding_masters", "read", "eth0", "dir", "fifo"}}}));
}

// A link to an absolute path means the same place below the machine's
// root; stored as it is, it would lead out of any tree it is unpacked into.
TEST_F(MachineCopy, AnAbsoluteLinkIsStoredRelativeToItsDirectory) {
    machine.write_file("sys/devices/virtual/net/lo/address", "00:00:00:00:00:00\n");
    machine.make_symlink("sys/class/net/lo", "/sys/devices/virtual/net/lo");
    recorder.resolved("/sys/class/net/lo/address");
    std::map<std::string, std::string> members = copied();
    // The link sits three directories deep, in sys/class/net, so three ".." reach the root before
    // the old target is appended.
    EXPECT_EQ(members["sys/class/net/lo"], "link ../../../sys/devices/virtual/net/lo");
    EXPECT_EQ(members["sys/devices/virtual/net/lo/address"], "file 00:00:00:00:00:00\n");
}

// Neither /dev/mem nor a link that leads to it brings the memory image in.
TEST_F(MachineCopy, NeverCopiesPhysicalMemory) {
    machine.write_file("dev/mem", "memory image");
    machine.make_symlink("sys/firmware/mem", "../../dev/mem");
    recorder.resolved("/dev/mem");
    recorder.resolved("/sys/firmware/mem");
    std::map<std::string, std::string> members = copied();
    EXPECT_EQ(members.count("dev/mem"), 0u);
    EXPECT_EQ(members["sys/firmware/mem"], "link ../../dev/mem");
}

// The table found in memory becomes the sysfs pair; one walked abnormal
// only where the search found no sysfs copy after it.
TEST_F(MachineCopy, TheMemoryTableBecomesTheSysfsTables) {
    // Both checksum bytes, 0x04 and 0x15, are zero here. The table length (4) and the
    // little-endian address 0x000E1000 agree with the arguments passed below.
    const uint8_t entry[0x1F] = {'_', 'S', 'M', '_', 0, 0x1F, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0,
                                 '_', 'D', 'M', 'I', '_', 0, 4, 0, 0x00, 0x10, 0x0E, 0x00, 1, 0, 0x28};
    const uint8_t table[4] = {127, 4, 0, 0};
    machine.write_file("sys/firmware/dmi/tables/DMI", "sysfs copy");
    recorder.resolved("/sys/firmware/dmi/tables/DMI");

    // With the last argument false, the sysfs file that was also read stays; with true, the table
    // from memory replaces it.
    recorder.smbios_from_memory(0xF0010, entry, sizeof entry, 0xE1000, table, sizeof table, false);
    EXPECT_EQ(copied()["sys/firmware/dmi/tables/DMI"], "file sysfs copy");
    recorder.smbios_from_memory(0xF0010, entry, sizeof entry, 0xE1000, table, sizeof table, true);
    std::map<std::string, std::string> members = copied();
    // Building the string from a pointer range keeps the table's zero bytes, where a C string
    // would end at the first.
    EXPECT_EQ(members["sys/firmware/dmi/tables/DMI"], "file " + std::string(table, table + 4));
    EXPECT_EQ(members["sys/firmware/dmi/tables"], "dir");
    // Drops the "file " prefix. If the member were absent, the string would be empty and substr
    // would throw, failing the test.
    std::string written = members["sys/firmware/dmi/tables/smbios_entry_point"].substr(5);
    ASSERT_EQ(written.size(), sizeof entry);
    const uint8_t *v2 = nullptr;
    const uint8_t *v3 = nullptr;
    EXPECT_EQ(check_entry_point(reinterpret_cast<const uint8_t *>(written.data()), written.size(), &v2, &v3), VELM_OK);
}

// address_at and address_size mark the bytes of the table address, which the conversion must
// clear.
struct EntryCase {
    const char *name;
    std::string entry;
    size_t address_at;
    size_t address_size;
};

void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

// Sets each checksum so that its range sums to zero modulo 256; the checksum bytes must be zero on
// entry, since they are summed too. For "_SM_" the one at 0x15 comes first because the sum for
// 0x04 covers it. In the v2 case below, bytes 0x10 to 0x1E sum to 0x2C6, so 0x15 becomes 0x3A.
std::string with_checksums(std::string entry) {
    if (entry.compare(0, 4, "_SM_") == 0) {
        entry[0x15] =
            static_cast<char>(-static_cast<int>(byte_sum(reinterpret_cast<const uint8_t *>(entry.data()), 0x10, 0x1E)));
        entry[0x04] =
            static_cast<char>(-static_cast<int>(byte_sum(reinterpret_cast<const uint8_t *>(entry.data()), 0x00, 0x1E)));
    } else {
        entry[0x05] =
            static_cast<char>(-static_cast<int>(byte_sum(reinterpret_cast<const uint8_t *>(entry.data()), 0x00, 0x17)));
    }
    return entry;
}

class SysfsEntryPoint : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SysfsEntryPoint, PointsAtTheStartOfTheTableWithItsChecksumsRight) {
    const EntryCase &c = GetParam();
    std::string written = entry_point_for_table_file(with_checksums(c.entry));
    ASSERT_EQ(written.size(), c.entry.size());
    for (size_t i = 0; i < written.size(); ++i) {
        bool address = i >= c.address_at && i < c.address_at + c.address_size;
        // Clearing the address changes the checksums, so they are left to check_entry_point below.
        // The fourth character tells the forms apart: '_' in "_SM_", '3' in "_SM3_", where 0x15
        // belongs to the address.
        bool checksum = i == 0x04 || i == 0x05 || (c.entry[0x03] == '_' && i == 0x15);
        if (address) {
            EXPECT_EQ(written[i], 0) << i;
        } else if (!checksum) {
            EXPECT_EQ(written[i], c.entry[i]) << i;
        }
    }
    const uint8_t *v2 = nullptr;
    const uint8_t *v3 = nullptr;
    ASSERT_EQ(check_entry_point(reinterpret_cast<const uint8_t *>(written.data()), written.size(), &v2, &v3), VELM_OK);
    // The sysfs table file starts with the table itself, so its address there is 0.
    EXPECT_EQ(read_structure_table(v2, v3).address, 0u);
}

// The explicit lengths keep the zero bytes inside the literals. The v3 address is 0x100000A20,
// above 4 GiB, so clearing only its low four bytes would leave the 1 at 0x14 and fail.
INSTANTIATE_TEST_SUITE_P(
    Forms, SysfsEntryPoint,
    ::testing::Values(EntryCase{"v2", std::string("_SM_\0\x1f\x02\x08\0\0\0\0\0\0\0\0_DMI_\0\x44\x01\x10\x9e\x0e\0\x05\0\x28", 31),
                                0x18, 4},
                      EntryCase{"v3", std::string("_SM3_\0\x18\x03\x03\0\x01\0\x00\x10\0\0\x20\x0a\0\0\x01\0\0\0", 24),
                                0x10, 8}),
    [](const ::testing::TestParamInfo<EntryCase> &p) { return p.param.name; });

}  // namespace
