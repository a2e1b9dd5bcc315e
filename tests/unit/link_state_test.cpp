// An interface's link state from its sysfs files, and which operations read
// those files at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "discovery/link_state.h"
#include "discovery/net_class.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "sys/read_observer.h"

namespace {

using velm::discovery::LinkState;
using velm::discovery::read_link_state;

// The contents of the four files and the state they should give. The expected values follow the
// same order: operstate, carrier, speed, duplex.
struct LinkCase {
    const char *name;
    // File contents; null for a file that is not there (the kernel's
    // EINVAL for a down interface reads the same: no value).
    const char *operstate;
    // Only 1 and 0 give a value; the cases with 2 and yes expect none.
    const char *carrier;
    const char *speed;
    const char *duplex;
    LinkState expected;
};

// Text that makes no sense gives no value instead of an error, and one bad file does not spoil the
// others: with a speed too large for 32 bits, operstate and duplex are still read. A missing line
// feed, as in the last duplex, does no harm.
const LinkCase kLinkCases[] = {
    {"up_at_1000_full", "up\n", "1\n", "1000\n", "full\n", {"up", true, 1000u, "full"}},
    {"down_without_carrier_or_speed", "down\n", nullptr, nullptr, nullptr, {"down", std::nullopt, std::nullopt, std::nullopt}},
    {"no_carrier", "down\n", "0\n", "-1\n", "unknown\n", {"down", false, std::nullopt, std::nullopt}},
    {"half_duplex_at_10", "up\n", "1\n", "10\n", "half\n", {"up", true, 10u, "half"}},
    {"dummy_device", "unknown\n", "1\n", nullptr, nullptr, {"unknown", true, std::nullopt, std::nullopt}},
    {"garbage", "\n", "yes\n", "fast\n", "both\n", {}},
    {"speed_beyond_32_bits", "up\n", "2\n", "99999999999\n", "full", {"up", std::nullopt, std::nullopt, "full"}},
    {"no_files", nullptr, nullptr, nullptr, nullptr, {}},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one from MachineTest.
class LinkStates : public velm::test::MachineTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkStates, ReadAsTheFilesSay) {
    const LinkCase &c = GetParam();
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:11:22:33:44:55");
    const std::pair<const char *, const char *> files[] = {
        {"operstate", c.operstate}, {"carrier", c.carrier}, {"speed", c.speed}, {"duplex", c.duplex}};
    for (const auto &[file, content] : files) {
        // A null means that the file is not written at all, which differs from writing an empty
        // one.
        if (content != nullptr) machine.write_file(std::string("sys/class/net/eth0/") + file, content);
    }
    EXPECT_EQ(read_link_state("eth0"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkStates, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase> &p) { return p.param.name; });

class LinkFiles : public velm::test::MachineTest {
protected:
    LinkFiles() {
        machine.add_pci_nic("eth0", "00:1c.0/01:00.0", {}, "00:11:22:33:44:55");
        machine.write_file("sys/class/net/eth0/operstate", "up\n");
        machine.write_file("sys/class/net/eth0/ifindex", "7\n");
    }
};

// A name from outside never reaches past the interface's own directory.
TEST_F(LinkFiles, NamesThatAreNoInterfacesReadNothing) {
    // The last name leads back to the real eth0, whose operstate and ifindex exist. A reader that
    // simply joined it to the path would return values here.
    for (const char *name : {"", ".", "..", "eth0/..", "../net/eth0"}) {
        EXPECT_EQ(read_link_state(name), LinkState{}) << name;
        EXPECT_EQ(velm::discovery::read_ifindex(name), std::nullopt) << name;
    }
    // The plain name does give the 7 from the fixture, so the empty results above come from the
    // names and not from a missing file.
    EXPECT_EQ(velm::discovery::read_ifindex("eth0"), 7);
}

// A link file that leads to a device reads as absent, as the device could
// give any bytes: by the interface's name, and by its port's device path.
TEST_F(LinkFiles, ADeviceInTheirPlaceIsNotRead) {
    machine.make_symlink("sys/class/net/eth0/operstate", "/dev/zero");
    EXPECT_EQ(read_link_state("eth0").operstate, std::nullopt);
    eth_device_entry port;
    port.eth_name = "eth0";
    port.device_path = "../../devices/pci0000:00/0000:00:1c.0/0000:01:00.0";
    port.device_path_walkable = true;
    ASSERT_TRUE(velm::discovery::open_net_class());
    EXPECT_EQ(read_link_state(port).operstate, std::nullopt);
    velm::discovery::close_net_class();
}

// Notes the paths that are opened and ignores listings and memory reads, which say nothing about
// the link files.
class Heard : public velm::sys::ReadObserver {
public:
    void resolved(std::string_view path) override { paths.emplace_back(path); }
    void listed(std::string_view, std::string_view) override {}
    void smbios_from_memory(uint64_t, const uint8_t *, size_t, uint64_t, const uint8_t *, size_t, bool) override {}

    // The slash makes the whole last component count: /sys/class/net/eth0/speed matches, while a
    // PCI file such as max_link_speed does not.
    bool read_link_files() const {
        return std::any_of(paths.begin(), paths.end(), [](const std::string &path) {
            return path.ends_with("/operstate") || path.ends_with("/carrier") || path.ends_with("/speed") ||
                   path.ends_with("/duplex");
        });
    }
    std::vector<std::string> paths;
};

// A udev import must come out the same whatever the cable does: -udev
// never opens the link files, which -json reads.
TEST_F(LinkFiles, TheUdevImportDoesNotReadThemAndTheJsonReportDoes) {
    Heard udev;
    // The observer is a local object registered globally, so it must be taken out before it goes
    // out of scope. A failing ASSERT inside the lambda leaves only the lambda, so the removal
    // below still runs.
    velm::sys::set_read_observer(&udev);
    velm::test::capture_stdout([] {
        ASSERT_EQ(velm_open(), VELM_OK);
        EXPECT_EQ(velm_print_udev_properties("eth0"), VELM_OK);
        velm_close();
    });
    velm::sys::set_read_observer(nullptr);
    // An observer that heard nothing would pass the next check without proving anything.
    EXPECT_FALSE(udev.paths.empty());
    EXPECT_FALSE(udev.read_link_files());

    Heard json;
    velm::sys::set_read_observer(&json);
    std::string out = velm::test::capture_stdout([] {
        ASSERT_EQ(velm_open(), VELM_OK);
        EXPECT_EQ(velm_print_json_report(1, 0), VELM_OK);
        velm_close();
    });
    velm::sys::set_read_observer(nullptr);
    EXPECT_TRUE(json.read_link_files());
    EXPECT_NE(out.find("\"operstate\": \"up\""), std::string::npos) << out;
}

}  // namespace
