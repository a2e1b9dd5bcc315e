// The hooks for running over a copy of a machine: what an observer hears of
// a run, and a directory that lists in a recorded order.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "discovery/net_class.h"
#include "harness/capture_stdout.h"
#include "harness/fake_smbios.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "smbios/firmware_search.h"
#include "sys/handles.h"
#include "sys/read_observer.h"
#include "sys/system_root.h"

namespace {

using velm::sys::Directory;

// Copies what it is told into its own containers, since the string views and the table pointer are
// only borrowed for the call. Tests can therefore check everything after the run, with the
// observer already removed.
class Heard : public velm::sys::ReadObserver {
public:
    void resolved(std::string_view path) override { paths.emplace_back(path); }
    void listed(std::string_view directory, std::string_view name) override {
        listings[std::string(directory)].emplace_back(name);
    }
    void smbios_from_memory(uint64_t entry_address, const uint8_t *, size_t entry_size, uint64_t table_address,
                            const uint8_t *table, size_t table_size, bool walked_whole) override {
        // The table is kept as bytes from `table` up to `table + table_size`. Of the entry point
        // only its address and size are kept, as its bytes arrive in an unnamed parameter.
        tables.push_back({entry_address, entry_size, table_address, std::vector<uint8_t>(table, table + table_size),
                          walked_whole});
    }

    // Only a whole path matches: hearing "/sys/class/net/eth0" does not make "/sys/class/net"
    // heard.
    bool heard(const std::string &path) const { return std::find(paths.begin(), paths.end(), path) != paths.end(); }

    struct Table {
        uint64_t entry_address;
        size_t entry_size;
        uint64_t table_address;
        std::vector<uint8_t> bytes;
        bool walked_whole;
    };
    std::vector<std::string> paths;
    std::map<std::string, std::vector<std::string>> listings;
    std::vector<Table> tables;
};

class Order : public velm::sys::ListingOrder {
public:
    // The pointer returned points into `orders`, so the entry must stay in the map while a caller
    // uses it. A directory without a recorded order gives nullptr, which is different from an
    // empty recorded order.
    const std::vector<std::string> *order_of(std::string_view directory) const override {
        auto found = orders.find(std::string(directory));
        return found == orders.end() ? nullptr : &found->second;
    }
    std::map<std::string, std::vector<std::string>> orders;
};

class ReadHooks : public velm::test::MachineTest {
protected:
    // The hooks hold pointers to `heard` and `order`, which die with the fixture. A destructor's
    // body runs before its members are destroyed, and it also runs when an ASSERT leaves a test
    // early, so no later test meets a dangling hook.
    ~ReadHooks() override {
        velm::sys::set_read_observer(nullptr);
        velm::sys::set_listing_order(nullptr);
    }

    std::vector<std::string> listed(const std::string &directory) {
        std::vector<std::string> names;
        Directory dir(directory);
        while (const dirent *entry = dir.next()) {
            // The name is copied at once, because a dirent from a directory stream may be
            // overwritten by the next read.
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        return names;
    }

    Heard heard;
    Order order;
};

TEST_F(ReadHooks, TheObserverHearsEveryPathOfAnOpenAndEveryEntryListed) {
    machine.add_loopback();
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:90:0b:00:00:01");
    // Set only once the machine is built and removed before the checks, so that just the open and
    // the close are heard.
    velm::sys::set_read_observer(&heard);
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_EQ(velm_close(), VELM_OK);
    velm::sys::set_read_observer(nullptr);

    // By machine path, the held directory's relative opens among them.
    EXPECT_TRUE(heard.heard("/sys/class/net"));
    EXPECT_TRUE(heard.heard("/sys/class/net/eth0"));
    EXPECT_TRUE(heard.heard("/sys/class/net/eth0/device/config"));
    EXPECT_TRUE(heard.heard("/sys/class/net/eth0/address"));
    for (const std::string &path : heard.paths) EXPECT_EQ(path.find(machine.root()), std::string::npos) << path;
    // Unlike the paths above, listings are looked up with the machine's root in front. Indexing
    // creates an empty list if the directory was never listed, which then fails the comparison
    // below.
    std::vector<std::string> names = heard.listings[machine.path("sys/class/net")];
    // Sorted because the file system may list in any order. Duplicates stay, so a directory listed
    // twice would fail here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "eth0", "lo"}));
}

// -json opens a port's link files in its interface's directory, and the
// audit an onboard function's label and index by the port's device path:
// the observer hears of each by the path a copy of the machine needs, the
// one through the links.
TEST_F(ReadHooks, TheJsonReportsFilesAreHeardByTheirPathsThroughTheLinks) {
    std::string dir = machine.add_pci_nic("eth0", "00:19.0", {}, "00:90:0b:00:00:01");
    machine.write_file(dir + "/label", "LAN1\n");
    machine.write_file(dir + "/index", "1\n");
    machine.write_file(dir + "/net/eth0/operstate", "up\n");
    velm::test::place_in_sysfs(machine, velm::test::EntryForm::v2,
                               velm::test::smbios_table({velm::test::onboard_device("LAN1", 0x00, 0x19, 0),
                                                         velm::test::end_of_table()}));
    velm::sys::set_read_observer(&heard);
    std::string out = velm::test::capture_stdout([] {
        ASSERT_EQ(velm_open(), VELM_OK);
        EXPECT_EQ(velm_print_json_report(1, 0), VELM_OK);
        velm_close();
    });
    velm::sys::set_read_observer(nullptr);

    for (const char *file : {"operstate", "carrier", "speed", "duplex"}) {
        EXPECT_TRUE(heard.heard(std::string("/sys/class/net/eth0/") + file)) << file;
    }
    EXPECT_TRUE(heard.heard("/sys/bus/pci/devices/0000:00:19.0/label"));
    EXPECT_TRUE(heard.heard("/sys/bus/pci/devices/0000:00:19.0/index"));
    // Of these files, only those paths.
    for (const std::string &path : heard.paths) {
        std::string file = path.substr(path.rfind('/') + 1);
        if (file == "label" || file == "index") {
            EXPECT_TRUE(path.starts_with("/sys/bus/pci/devices/0000:00:19.0/")) << path;
        }
        if (file == "operstate" || file == "carrier" || file == "speed" || file == "duplex") {
            EXPECT_TRUE(path.starts_with("/sys/class/net/eth0/")) << path;
        }
    }
    // What was read: the link's state, and a label and index as the record
    // says them (else a kernel-label finding).
    EXPECT_NE(out.find("\"operstate\": \"up\""), std::string::npos) << out;
    EXPECT_EQ(out.find("kernel-label"), std::string::npos) << out;
}

TEST_F(ReadHooks, WithoutAnObserverNothingIsHeard) {
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:90:0b:00:00:01");
    // Set and then removed, so the test covers detaching an observer and not just the state in
    // which none was ever set.
    velm::sys::set_read_observer(&heard);
    velm::sys::set_read_observer(nullptr);
    ASSERT_EQ(velm_open(), VELM_OK);
    ASSERT_EQ(velm_close(), VELM_OK);
    EXPECT_TRUE(heard.paths.empty());
    EXPECT_TRUE(heard.listings.empty());
}

// What the memory search walked is heard whole, walked to its end or not.
TEST_F(ReadHooks, TheObserverHearsTheTableTakenFromMemory) {
    using namespace velm::test;
    std::vector<uint8_t> table = smbios_table({system_slot("Slot 1", 3, 0, 0), end_of_table()});
    // Its last string set runs into its end.
    std::vector<uint8_t> abnormal = table;
    abnormal.insert(abnormal.end(), {0x09, 0x11, 0x00, 0x00, 0x01});
    abnormal.resize(abnormal.size() + 12, 0);
    abnormal.push_back('x');
    place_in_memory(machine, kLegacyWindow + 0x40, EntryForm::v2, 0xE1000, table);
    place_in_memory(machine, 0x1'0000'0a20, EntryForm::v3, 0x1'0000'2000, abnormal);
    velm::sys::set_read_observer(&heard);
    ASSERT_EQ(search_memory_window(kLegacyWindow, velm::test::machine_state().slots), VELM_OK);
    EXPECT_NE(search_memory_window(0x1'0000'0000, velm::test::machine_state().slots), VELM_OK);
    ASSERT_EQ(heard.tables.size(), 2u);
    EXPECT_EQ(heard.tables[0].entry_address, kLegacyWindow + 0x40);
    EXPECT_EQ(heard.tables[0].entry_size, 0x1Fu);
    EXPECT_EQ(heard.tables[0].table_address, 0xE1000u);
    EXPECT_EQ(heard.tables[0].bytes, table);
    EXPECT_TRUE(heard.tables[0].walked_whole);
    EXPECT_EQ(heard.tables[1].entry_size, 0x18u);
    EXPECT_EQ(heard.tables[1].bytes, abnormal);
    EXPECT_FALSE(heard.tables[1].walked_whole);
}

// The recorded names first, in their order; names it does not know after
// them, in the file system's; names it knows that are gone, not at all.
TEST_F(ReadHooks, ADirectoryListsInTheRecordedOrder) {
    for (const char *name : {"a", "b", "c", "d"}) machine.write_file(std::string("dir/") + name, "");
    // Taken before an order is set, as the baseline for the last check; the file system's own
    // order cannot be written down in advance.
    std::vector<std::string> own = listed(machine.path("dir"));
    // "gone" has no file and "c" is not recorded. With just one unrecorded name, the expected d,
    // b, a, c holds whatever order the file system uses.
    std::vector<std::string> recorded{"d", "gone", "b", "a"};
    order.orders[machine.path("dir")] = recorded;
    velm::sys::set_listing_order(&order);

    std::vector<std::string> names = listed(machine.path("dir"));
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "a", "c"}));
    // Listed again from the start, the same.
    Directory dir(machine.path("dir"));
    std::vector<std::string> twice;
    for (int pass = 0; pass < 2; ++pass) {
        while (const dirent *entry = dir.next()) {
            if (entry->d_name[0] != '.') twice.push_back(entry->d_name);
        }
        // Without the rewind the second pass would find the stream at its end and add nothing.
        dir.rewind();
    }
    EXPECT_EQ(twice, (std::vector<std::string>{"d", "b", "a", "c", "d", "b", "a", "c"}));
    // Another directory keeps the file system's order.
    velm::sys::set_listing_order(nullptr);
    EXPECT_EQ(listed(machine.path("dir")), own);
}

// A directory moved keeps yielding in the order it was opened with.
TEST_F(ReadHooks, AMovedDirectoryKeepsItsOrder) {
    for (const char *name : {"a", "b", "c"}) machine.write_file(std::string("dir/") + name, "");
    order.orders[machine.path("dir")] = {"c", "a", "b"};
    velm::sys::set_listing_order(&order);
    Directory first(machine.path("dir"));
    // One entry is read before the move, so the new object must take over the position as well as
    // the order and go on with "a".
    ASSERT_STREQ(first.next()->d_name, "c");
    Directory moved(std::move(first));
    EXPECT_STREQ(moved.next()->d_name, "a");
    EXPECT_STREQ(moved.next()->d_name, "b");
    // Read after the move on purpose: a directory that was moved from yields nothing.
    EXPECT_EQ(first.next(), nullptr);
}

}  // namespace
