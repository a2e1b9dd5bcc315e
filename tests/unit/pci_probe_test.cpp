// The probe of one interface and the readers of PCI configuration space.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/pci_config.h"
#include "discovery/pci_probe.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "tables/tables.h"

namespace {

using velm::test::capture_stdout;
using velm::test::PciCapability;
using velm::test::PciFunctionSpec;

// Fixture of the probe tests: a test lays out devices in the inherited fake machine, passes the
// entry below to the probe and then checks its fields. GoogleTest builds a new fixture for each
// test, so no values carry over from one test's probe to the next.
class Probe : public velm::test::MachineTest {
protected:
    // Read-only view for the checks. The member itself goes to the probe, and a test may preset it
    // to show that a call leaves it alone.
    const eth_device_entry &port() const { return probed; }
    eth_device_entry probed;
};

// The search resumes one character after each match's start, so overlapping matches count: "aa" is
// found twice in "aaa". An empty `what` would match at every position and give the text's length
// plus one.
size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Probe, FillsTheEntryOfAPciPortAndTracesEachStep) {
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x201a),
                        "00:90:0b:00:00:01");
    // The text compared at the end is the debug trace, so this has to be set before the captured
    // call.
    g_debug_message_open = 1;
    int32_t rc = 0;
    std::string out = capture_stdout([&] { rc = get_eth_device_pcie_info("eth0", kProbeFill, &probed); });
    // A successful probe returns the length of the link's whole target. The 9 characters of
    // "/net/eth0" count here, though they are cut from device_path.
    EXPECT_EQ(rc, static_cast<int32_t>(std::strlen("../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0/net/eth0")));
    EXPECT_EQ(port().eth_name, "eth0");
    EXPECT_EQ(port().device_path, "../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0");
    // The location comes from the last component, 0000:03:00.0. The port 0000:00:1c.0 above it
    // also has the form of a location but does not win.
    EXPECT_EQ(port().bus, 3);
    EXPECT_EQ(port().dev, 0);
    EXPECT_EQ(port().fun, 0);
    EXPECT_FALSE(port().is_usb);
    EXPECT_EQ(port().vendor_id, 0x8086u);
    EXPECT_EQ(port().device_id, 0x1521u);
    EXPECT_EQ(port().subsystem_vendor_id, 0x1d5au);
    EXPECT_EQ(port().subsystem_device_id, 0x201au);
    EXPECT_EQ(port().mac_address, "00:90:0b:00:00:01");
    EXPECT_EQ(velm::test::machine_state().ports.size(), 0u);  // the scan counts, not the probe
    // Comparing the whole output fixes the order of the steps too: tokens, then function, device
    // and bus, then the subsystem IDs ahead of the vendor and device IDs, and the MAC address
    // last.
    EXPECT_EQ(out,
              "Splitting string \"../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0\" into tokens:\n"
              "..\n..\ndevices\npci0000:00\n0000:00:1c.0\n0000:03:00.0\n"
              "last: 0000:03:00.0\n"
              "0 0 fun:0\n"
              "0 0 dev:0\n"
              "0 3 bus:3\n"
              "eth name: eth0\n"
              "net_path: ../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0\n"
              "bus: 3\ndev: 0\nfun: 0\n"
              "sub vendor id: 1d5a\nsub device id: 201a\n"
              "vendor id: 8086\ndevice id: 1521\n"
              "addr: 00:90:0b:00:00:01\n");
}

TEST_F(Probe, AVirtualInterfaceIsReportedAndNothingIsWritten) {
    machine.add_virtual_nic("br0", "52:54:00:00:00:02");
    // A marker: had the probe cleared or filled the entry before it recognised a virtual
    // interface, the 7 would be gone.
    probed.bus = 7;
    g_debug_message_open = 1;
    std::string out = capture_stdout([this] {
        EXPECT_EQ(get_eth_device_pcie_info("br0", kProbeFill, &probed), kProbeVirtual);
        EXPECT_EQ(get_eth_device_pcie_info("br0", kProbeClassify), kProbeVirtual);
    });
    // One line for each of the two calls, so filling and classifying trace the same finding.
    EXPECT_EQ(count_of(out, "found vlan ../../devices/virtual/net/br0\n"), 2u);
    EXPECT_EQ(port().bus, 7);
}

TEST_F(Probe, ClassifyingAPortWritesNothing) {
    machine.add_pci_nic("eth0", "00:19.0", {}, "00:90:0b:00:00:01");
    // Classifying needs no entry: the answer is the return value alone, which for a PCI port is
    // above zero.
    EXPECT_GT(get_eth_device_pcie_info("eth0", kProbeClassify), 0);
    EXPECT_EQ(port().eth_name, "");
}

// One link target and the result it must give. An empty target means that no link is made at all.
struct LinkCase {
    const char *name;
    std::string target;  // relative to sys/class/net
    int32_t result;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so a failure shows the case's name instead of the object's bytes.
void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class ProbeLink : public Probe, public ::testing::WithParamInterface<LinkCase> {};

// Targets that cannot be cut into a device directory skip the interface
// instead of yielding a cut or garbled path.
TEST_P(ProbeLink, UnusableTargetsAreUnreadable) {
    const LinkCase &c = GetParam();
    // The case without a target has nothing to read. In the others the link can be read, and it is
    // the length of its target that rules it out.
    if (!c.target.empty()) machine.make_symlink("sys/class/net/eth0", c.target);
    g_debug_message_open = 1;
    std::string out = capture_stdout([&] { EXPECT_EQ(get_eth_device_pcie_info("eth0", kProbeFill, &probed), c.result); });
    // The same single line in all cases: the probe gives up before it splits the target, so no
    // token trace follows.
    EXPECT_EQ(out, "can't readlink /sys/class/net/eth0\n");
    EXPECT_EQ(port().eth_name, "");
}

// "../x" has 4 characters, fewer than the 9 of "/net/eth0" that must be cut off. The part up to
// 0000:00:19.0/ has 38, so 465 more and the 9 make exactly 512, the first length refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeLink,
    ::testing::Values(LinkCase{"missing", "", kProbeUnreadable},
                      LinkCase{"shorter_than_net_and_name", "../x", kProbeUnreadable},
                      LinkCase{"exactly_512", "../../devices/pci0000:00/0000:00:19.0/" + std::string(465, 'd') + "/net/eth0",
                               kProbeUnreadable},
                      LinkCase{"far_beyond_512", "../../devices/" + std::string(900, 'd') + "/net/eth0",
                               kProbeUnreadable}),
    [](const ::testing::TestParamInfo<LinkCase> &p) { return std::string(p.param.name); });

// Other side of the limit in the exactly_512 case: 38 + 464 + 9 = 511 characters is the longest
// target accepted.
TEST_F(Probe, ALinkOf511CharactersIsStillProbed) {
    std::string dir = "../../devices/pci0000:00/0000:00:19.0/" + std::string(464, 'd');
    ASSERT_EQ((dir + "/net/eth0").size(), 511u);
    machine.make_symlink("sys/class/net/eth0", dir + "/net/eth0");
    EXPECT_EQ(get_eth_device_pcie_info("eth0", kProbeFill, &probed), 511);
    EXPECT_EQ(std::string(port().device_path), dir);
    // The last component is a run of 'd' and no location, so the search falls back to 0000:00:19.0
    // before it.
    EXPECT_EQ(port().bus, 0);
    EXPECT_EQ(port().dev, 0x19);
    EXPECT_EQ(port().fun, 0);
}

// One chain of device directories and the location the probe must take from it. 255 marks a part
// with no valid value; the function can be 255 while bus and device are good.
struct LocationCase {
    const char *name;
    const char *chain;  // below sys/devices
    uint8_t bus, dev, fun;
};

void PrintTo(const LocationCase &c, std::ostream *os) { *os << c.name; }

class ProbeLocation : public Probe, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(ProbeLocation, ReadsTheLastPciComponent) {
    const LocationCase &c = GetParam();
    std::string dir = std::string("sys/devices/") + c.chain;
    machine.make_dir(dir);
    machine.add_interface("eth0", dir, "00:00:00:00:00:01");
    // These directories have no config file, yet the probe succeeds: missing IDs do not make it
    // fail.
    ASSERT_GE(get_eth_device_pcie_info("eth0", kProbeFill, &probed), 0);
    EXPECT_EQ(port().bus, c.bus);
    EXPECT_EQ(port().dev, c.dev);
    EXPECT_EQ(port().fun, c.fun);
}

// Behind a switch four components have the form of a location and the last, 0000:04:00.0, counts.
// PCI functions run from 0 to 7, so ".8" and ".a" give 255 for the function alone, while bus and
// device are kept. A chain without a usable location gives 255 three times.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeLocation,
    ::testing::Values(
        LocationCase{"behind_a_switch", "pci0000:00/0000:00:1c.4/0000:02:00.0/0000:03:01.0/0000:04:00.0", 4, 0, 0},
        LocationCase{"function_eight", "pci0000:00/0000:00:1c.0/0000:03:1f.8", 3, 0x1f, 255},
        LocationCase{"function_letter", "pci0000:00/0000:00:1c.0/0000:5e:00.a", 0x5e, 0, 255},
        LocationCase{"platform_device", "platform/soc/1c50000.ethernet", 255, 255, 255},
        LocationCase{"location_too_short", "pci0000:00/0000:1", 255, 255, 255},
        // The first two components never count, even when they look like one.
        LocationCase{"other_domain_only", "pci0001:00/0001:00:1c.0/0001:03:00.0", 255, 255, 255}),
    [](const ::testing::TestParamInfo<LocationCase> &p) { return std::string(p.param.name); });

TEST_F(Probe, NoLocationIsTracedTwice) {
    machine.add_platform_nic("eth0", "sys/devices/platform/soc/1c50000.ethernet", "02:00:00:00:00:06");
    g_debug_message_open = 1;
    std::string out = capture_stdout([this] { get_eth_device_pcie_info("eth0", kProbeFill, &probed); });
    // Both lines come from one call of the probe, so a change that drops or adds a lookup of the
    // location shows up here.
    EXPECT_EQ(count_of(out, "Can't find valid BDF for eth0\n"), 2u);
    // IDs that were not found are kIdNotRead, not zero, so a reader of the entry can tell them
    // from real ones.
    EXPECT_EQ(port().vendor_id, kIdNotRead);
    EXPECT_EQ(port().subsystem_device_id, kIdNotRead);
}

TEST_F(Probe, AUsbAdapterTakesTheControllersLocationAndItsIdsFromProduct) {
    machine.add_usb_nic("eth5", "00:14.0", "usb2/2-1/2-1:1.0", 0x0bda, 0x8153, "00:e0:4c:68:00:01");
    ASSERT_GE(get_eth_device_pcie_info("eth5", kProbeFill, &probed), 0);
    // device_path keeps the USB part of the chain, although the location below comes from a
    // component above it.
    EXPECT_EQ(port().device_path, "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0");
    EXPECT_TRUE(port().is_usb);
    EXPECT_EQ(port().bus, 0);
    // "2-1:1.0" has a colon and a dot but is no PCI location, so the search goes back to the
    // controller at 0000:00:14.0.
    EXPECT_EQ(port().dev, 0x14);
    EXPECT_EQ(port().fun, 0);
    EXPECT_EQ(port().vendor_id, 0x0bdau);
    EXPECT_EQ(port().device_id, 0x8153u);
    // The PRODUCT line has no subsystem pair, so these two stay unread instead of being taken from
    // the controller.
    EXPECT_EQ(port().subsystem_vendor_id, kIdNotRead);
    EXPECT_EQ(port().subsystem_device_id, kIdNotRead);
}

// The virtio device has no config file of its own: the IDs are its PCI function's.
TEST_F(Probe, AVirtioNicTakesItsPciFunctionsIds) {
    machine.add_virtio_nic("eth0", "00:03.0", 2, "52:54:00:12:34:56");
    ASSERT_GE(get_eth_device_pcie_info("eth0", kProbeFill, &probed), 0);
    EXPECT_EQ(port().device_path, "../../devices/pci0000:00/0000:00:03.0/virtio2");
    // The target runs straight down to virtio2 without climbing back, so its path may be used for
    // opening files.
    EXPECT_TRUE(port().device_path_walkable);
    EXPECT_EQ(port().dev, 3);
    EXPECT_EQ(port().fun, 0);
    EXPECT_EQ(port().vendor_id, 0x1af4u);
    EXPECT_EQ(port().device_id, 0x1041u);
    EXPECT_EQ(port().subsystem_vendor_id, 0x1af4u);
    EXPECT_EQ(port().subsystem_device_id, 0x1041u);
    EXPECT_FALSE(port().is_usb);
}

// The probe opens a device's files by the path its link's target names only
// where that path leads where the links do. A target that climbs back with
// ".." does not: here device/../../config is the host bridge's file, while
// the target cut at the function's name would give the NIC's.
TEST_F(Probe, ATargetThatClimbsBackIsFollowedThroughTheLinks) {
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x201a),
                        "00:90:0b:00:00:01");
    // The directory has to exist: a path through "sub/.." does not resolve otherwise, and the
    // interface's own files could not be reached.
    machine.make_dir("sys/devices/pci0000:00/0000:00:1c.0/0000:03:00.0/sub");
    // Cutting "/net/eth0" off this target leaves a path that ends in "sub/..", the form that
    // device_path_walkable must reject.
    machine.make_symlink("sys/class/net/eth0", "../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0/sub/../net/eth0");
    PciFunctionSpec host_bridge = PciFunctionSpec::nic(0x1234, 0x5678, 0x9abc, 0xdef0);
    // Its four IDs all differ from the NIC's, so each check below shows which of the two config
    // files was read.
    machine.write_bytes("sys/devices/pci0000:00/config", host_bridge.config_bytes());
    ASSERT_GE(get_eth_device_pcie_info("eth0", kProbeFill, &probed), 0);
    EXPECT_EQ(port().device_path, "../../devices/pci0000:00/0000:00:1c.0/0000:03:00.0/sub/..");
    EXPECT_FALSE(port().device_path_walkable);
    EXPECT_EQ(port().vendor_id, 0x1234u);
    EXPECT_EQ(port().device_id, 0x5678u);
    EXPECT_EQ(port().subsystem_vendor_id, 0x9abcu);
    EXPECT_EQ(port().subsystem_device_id, 0xdef0u);
    // The address file lies in the interface's own directory, which the link still reaches, so the
    // MAC address is the NIC's even though the IDs are not.
    EXPECT_EQ(port().mac_address, "00:90:0b:00:00:01");
}

TEST_F(Probe, AShortConfigFileLeavesTheIdsItLacksUnread) {
    PciFunctionSpec spec = PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x201a);
    std::vector<uint8_t> full = spec.config_bytes();
    // The subsystem IDs start at 0x2C, so a file of 0x20 bytes ends before them but holds the
    // vendor and device IDs at 0x00 to 0x03.
    spec.raw_config = std::vector<uint8_t>(full.begin(), full.begin() + 0x20);  // IDs, no subsystem IDs
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", spec, "00:90:0b:00:00:01");
    spec.raw_config = std::vector<uint8_t>(full.begin(), full.begin() + 3);  // not even the device ID
    machine.add_pci_nic("eth1", "00:1c.1/04:00.0", spec, "00:90:0b:00:00:02");

    uint32_t vendor = 0, device = 0, subsystem_vendor = 0, subsystem_device = 0;
    EXPECT_EQ(get_eth_device_vendor_id_device_id("eth0", &vendor, &device), VELM_OK);
    EXPECT_EQ(vendor, 0x8086u);
    EXPECT_EQ(device, 0x1521u);
    // A file that opens but is too short gives kNotInConfigSpace here, not an open error.
    EXPECT_EQ(get_eth_device_subsystem_vendor_id_device_id("eth0", &subsystem_vendor, &subsystem_device),
              kNotInConfigSpace);
    EXPECT_EQ(subsystem_vendor, kIdNotRead);
    EXPECT_EQ(subsystem_device, kIdNotRead);

    // For the vendor pair a short file still returns VELM_OK, so a caller has to look at the
    // values. One missing ID voids both: the vendor's two bytes are among the three in the file,
    // yet it is reported as unread.
    EXPECT_EQ(get_eth_device_vendor_id_device_id("eth1", &vendor, &device), VELM_OK);
    EXPECT_EQ(vendor, kIdNotRead);
    EXPECT_EQ(device, kIdNotRead);
}

TEST_F(Probe, WithoutConfigOrUeventTheIdReaderFails) {
    machine.make_dir("sys/devices/platform/bare");
    machine.add_interface("eth0", "sys/devices/platform/bare", "02:00:00:00:00:01");
    uint32_t vendor = 0, device = 0;
    // Both outputs are set even when the call fails: they leave as kIdNotRead, not as the zeros
    // they came in with.
    EXPECT_EQ(get_eth_device_vendor_id_device_id("eth0", &vendor, &device), VELM_ERR_OPEN_FILE);
    EXPECT_EQ(vendor, kIdNotRead);
    EXPECT_EQ(device, kIdNotRead);
}

TEST_F(Probe, MacAddressIsTheFirstWordCutToFit) {
    // Twenty bytes of address make a word of 59 characters. The leading blanks are skipped and the
    // first 17 characters fit the buffer with their terminator.
    machine.add_pci_nic("ib0", "00:1c.0/03:00.0", {}, "  80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00 extra");
    machine.add_pci_nic("eth1", "00:1c.1/04:00.0", {}, "00:90:0b:00:00:02");
    machine.remove("sys/devices/pci0000:00/0000:00:1c.1/0000:04:00.0/net/eth1/address");
    char mac[kMacAddressSize];
    EXPECT_EQ(get_eth_device_mac_address("ib0", mac, sizeof mac), VELM_OK);
    EXPECT_STREQ(mac, "80:00:02:08:fe:80");
    // Filled without a terminator, so the empty string below proves that the failing call wrote to
    // the buffer.
    std::memset(mac, 'x', sizeof mac);
    g_debug_message_open = 1;
    std::string out = capture_stdout([&] { EXPECT_EQ(get_eth_device_mac_address("eth1", mac, sizeof mac), VELM_ERR_OPEN_FILE); });
    EXPECT_STREQ(mac, "");
    EXPECT_EQ(out, "can't open name /sys/class/net/eth1/address\n");
}

class UsbUevent : public velm::test::MachineTest {
protected:
    // Returns {vendor, product} read from a uevent file with this content.
    std::pair<uint32_t, uint32_t> read(const std::string &content) {
        // Written at the top of the fake machine and read back as "/uevent": the reader resolves
        // its path below the system root.
        machine.write_file("uevent", content);
        uint32_t vendor = 0, product = 0;
        // The result is VELM_OK for a file that could be read, whatever it holds. A missing ID
        // shows in the values alone.
        EXPECT_EQ(read_usb_uevent_ids("/uevent", &vendor, &product), VELM_OK);
        return {vendor, product};
    }
};

TEST_F(UsbUevent, TakesVendorAndProductOfTheFirstProductLine) {
    // Blanks around the line are dropped, and the pieces are hexadecimal without padding, so "bda"
    // is 0x0bda. The third piece is not returned, and the later 1/2/3 line is ignored.
    EXPECT_EQ(read("DEVTYPE=usb_interface\n  PRODUCT=bda/8153/3000  \nPRODUCT=1/2/3\n"),
              std::make_pair(0xbdau, 0x8153u));
}

// The kernel ends the file with a line feed, but a copy may not have one:
// the last line still counts.
TEST_F(UsbUevent, ALastLineWithoutLineFeedIsRead) {
    EXPECT_EQ(read("DEVTYPE=usb_interface\nPRODUCT=bda/8153/3000"), std::make_pair(0xbdau, 0x8153u));
}

TEST_F(UsbUevent, AProductLineWithFewerThanThreePiecesGivesNoIds) {
    // The first PRODUCT line settles the matter: it has one piece, and the complete line after it
    // is not tried.
    EXPECT_EQ(read("PRODUCT=bda\nPRODUCT=1/2/3\n"), std::make_pair(kIdNotRead, kIdNotRead));
    EXPECT_EQ(read("DRIVER=virtio_net\nMODALIAS=virtio:d00000001v00001AF4\n"), std::make_pair(kIdNotRead, kIdNotRead));
}

// A piece is read whole, however long: leading zeros do not push the digits
// out of reach, and a number too wide for 16 bits is no ID.
TEST_F(UsbUevent, LongPiecesAreReadWhole) {
    EXPECT_EQ(read("PRODUCT=" + std::string(296, '0') + "bda/" + std::string(40, '0') + "8153/3000\n"),
              std::make_pair(0xbdau, 0x8153u));
    // Each number is judged by itself: the vendor is too wide and becomes kIdNotRead, while the
    // device is still 0x8153. A missing piece, by contrast, costs both IDs.
    EXPECT_EQ(read("PRODUCT=" + std::string(300, 'f') + "/8153/3000\n"), std::make_pair(kIdNotRead, 0x8153u));
}

TEST_F(UsbUevent, MissingPathOrFile) {
    uint32_t vendor = 0, product = 0;
    // Even without a path the outputs are written, so the vendor does not keep its zero.
    EXPECT_EQ(read_usb_uevent_ids(nullptr, &vendor, &product), VELM_ERR_PARAM_NULL_POINTER);
    EXPECT_EQ(vendor, kIdNotRead);
    std::string out =
        capture_stdout([&] { EXPECT_EQ(read_usb_uevent_ids("/missing", &vendor, &product), VELM_ERR_OPEN_FILE); });
    EXPECT_EQ(out, "Error: Open file /missing failed.\n");
}

// Fixture of the readers that take a config file's path or a location instead of an interface
// name.
class ConfigSpace : public velm::test::MachineTest {
protected:
    // A function at 0000:09:00.0 with this config file; returns its machine path.
    std::string add(const PciFunctionSpec &spec) {
        // Adding again at the same address gives the function its new config bytes, which the loop
        // over capability offsets relies on.
        machine.add_pci_function("00:1c.0/09:00.0", spec);
        return "/sys/bus/pci/devices/0000:09:00.0/config";
    }
};

TEST_F(ConfigSpace, ABridgeTakesItsSubsystemIdsFromCapability0D) {
    PciFunctionSpec bridge;
    bridge.header_type = 1;
    // The fake lays capabilities out from 0x40 in steps of 16 bytes, so the third one lies at
    // 0x60, the offset expected below.
    bridge.capabilities = {{0x01, {}}, {0x10, {}}, PciCapability::bridge_subsystem(0x1d5a, 0x204a)};
    std::string path = add(bridge);
    uint8_t offset = 0;
    EXPECT_EQ(get_pcie_capability_offset(path.c_str(), 0x0D, &offset), VELM_OK);
    EXPECT_EQ(offset, 0x60);
    uint32_t vendor = 0, device = 0;
    EXPECT_EQ(get_pcie_subsystem_vendor_id_device_id(path.c_str(), &vendor, &device), VELM_OK);
    EXPECT_EQ(vendor, 0x1d5au);
    EXPECT_EQ(device, 0x204au);
    const uint8_t location[3] = {0x09, 0x00, 0x0};
    // A location is given as bus, device and function. This reader must reach the same capability
    // as the one that takes a path.
    EXPECT_EQ(read_PCI_subsystem_vendor_id_device_id(location, &vendor, &device), VELM_OK);
    EXPECT_EQ(device, 0x204au);
}

// Capability 0x0D at `at` in a bridge's list, its IDs (1d5a, 204a) 4 bytes
// in where they fit; the header's own IDs are 1d5a and 201a, and the
// extended space past the list holds 0xAA.
std::vector<uint8_t> bridge_with_capability_at(uint8_t at) {
    PciFunctionSpec bridge = PciFunctionSpec::nic(0x1d5a, 0x201a, 0, 0);
    bridge.header_type = 1;
    std::vector<uint8_t> bytes = bridge.config_bytes();
    // Filled so that a read beyond the list would give 0xAAAA, a value that cannot be mistaken for
    // the IDs or for zero.
    std::fill(bytes.begin() + 0x100, bytes.end(), 0xAA);
    // Bit 4 of the status register says that a capability list exists; without it the pointer at
    // 0x34 is not followed.
    bytes[0x06] |= 0x10;
    bytes[0x34] = at;
    bytes[at] = 0x0D;
    // Configuration space is little-endian: 5a 1d is 0x1d5a and 4a 20 is 0x204a.
    const uint8_t ids[] = {0x5a, 0x1d, 0x4a, 0x20};
    for (size_t i = 0; i < sizeof ids && at + 4 + i < 0x100; ++i) bytes[at + 4 + i] = ids[i];
    return bytes;
}

// The capability's fields must lie wholly in the list's 256 bytes: at 0xFC
// its IDs would be read at 0x00 (8 bits wrapping) or past the list.
TEST_F(ConfigSpace, ACapabilityWhoseFieldsPassTheListIsNotRead) {
    struct Case {
        uint8_t at;
        velm_status result;
        uint32_t vendor, device;
    };
    // At 0xF8 the IDs take up 0xFC to 0xFF, the last four bytes of the list. At 0xFC they would
    // begin at 0x100, so none are written and the read must be refused.
    for (const Case &c : {Case{0x40, VELM_OK, 0x1d5a, 0x204a}, Case{0xF8, VELM_OK, 0x1d5a, 0x204a},
                          Case{0xFC, kNotInConfigSpace, kIdNotRead, kIdNotRead}}) {
        PciFunctionSpec spec;
        spec.raw_config = bridge_with_capability_at(c.at);
        std::string path = add(spec);
        uint8_t offset = 0;
        // Finding the capability succeeds at 0xFC too, since its ID lies within the list. It is
        // the read of its fields that fails.
        EXPECT_EQ(get_pcie_capability_offset(path.c_str(), 0x0D, &offset), VELM_OK);
        EXPECT_EQ(offset, c.at);
        uint32_t vendor = 0, device = 0;
        g_debug_message_open = 1;
        std::string out = capture_stdout([&] {
            EXPECT_EQ(get_pcie_subsystem_vendor_id_device_id(path.c_str(), &vendor, &device), c.result) << int(c.at);
        });
        // Switched off again so that the uncaptured lookup in the next round leaves no trace in
        // the test's output.
        g_debug_message_open = 0;
        EXPECT_EQ(vendor, c.vendor) << int(c.at);
        EXPECT_EQ(device, c.device) << int(c.at);
        if (c.result != VELM_OK) {
            EXPECT_NE(out.find("Can't find subsystem id in PCIE type 1 config space \n"), std::string::npos) << out;
        }
    }
}

TEST_F(ConfigSpace, ABridgeWithoutCapability0DHasNoSubsystemIds) {
    PciFunctionSpec bridge;
    // Bit 7 marks a multi-function device and the remaining bits give type 1, so it has to be
    // handled as a bridge. The message prints the whole byte in decimal, hence 129.
    bridge.header_type = 0x81;  // multi-function bridge
    bridge.capabilities = {{0x01, {}}, {0x10, {}}};
    std::string path = add(bridge);
    g_debug_message_open = 1;
    uint32_t vendor = 0, device = 0;
    std::string out = capture_stdout(
        [&] { EXPECT_EQ(get_pcie_subsystem_vendor_id_device_id(path.c_str(), &vendor, &device), kNotInConfigSpace); });
    EXPECT_EQ(vendor, kIdNotRead);
    EXPECT_EQ(device, kIdNotRead);
    EXPECT_EQ(out,
              "offset 40\n"
              "capa id  1 at offset 40\n"
              "capa id 10 at offset 50\n"
              "Can't find capability id d in PCIE config space \n"
              "Can't find subsystem id in PCIE type 129 config space \n");
}

TEST_F(ConfigSpace, ALoopingChainEndsAfter64Entries) {
    PciFunctionSpec spec;
    std::vector<uint8_t> bytes = spec.config_bytes();
    bytes[0x06] |= 0x10;
    bytes[0x34] = 0x40;
    bytes[0x40] = 0x10;
    bytes[0x41] = 0x48;  // 0x40 -> 0x48 -> 0x40 ...
    bytes[0x48] = 0x05;
    bytes[0x49] = 0x43;  // low two bits of a pointer are ignored
    spec.raw_config = bytes;
    std::string path = add(spec);
    g_debug_message_open = 1;
    // Starts at a value that is no result, so the 0 checked below shows that a failed search
    // resets the offset.
    uint8_t offset = 0xFF;
    std::string out =
        capture_stdout([&] { EXPECT_EQ(get_pcie_capability_offset(path.c_str(), 0x0D, &offset), kNotInConfigSpace); });
    EXPECT_EQ(offset, 0);
    // Without a limit the walk would never end. Its 64 steps alternate between 0x40 and 0x48, so
    // each is visited 32 times.
    EXPECT_EQ(count_of(out, "capa id"), 64u);
    EXPECT_EQ(count_of(out, "capa id  5 at offset 48\n"), 32u);
}

TEST_F(ConfigSpace, NoCapabilityList) {
    std::string path = add({});
    g_debug_message_open = 1;
    uint8_t offset = 0;
    std::string out =
        capture_stdout([&] { EXPECT_EQ(get_pcie_capability_offset(path.c_str(), 0x10, &offset), kNotInConfigSpace); });
    // The wording differs from that for an empty list further down: here the status bit is clear,
    // there it is set but the pointer is zero.
    EXPECT_EQ(out, "Not support capabilities list, Can't find capability id 10 in PCIE config space \n");

    PciFunctionSpec empty_list;
    std::vector<uint8_t> bytes = empty_list.config_bytes();
    bytes[0x06] |= 0x10;  // the status bit, but a null pointer
    empty_list.raw_config = bytes;
    machine.add_pci_function("00:1c.0/0a:00.0", empty_list);
    out = capture_stdout([&] {
        EXPECT_EQ(get_pcie_capability_offset("/sys/bus/pci/devices/0000:0a:00.0/config", 0x10, &offset),
                  kNotInConfigSpace);
    });
    EXPECT_EQ(out, "No capabilities list, Can't find capability id 10 in PCIE config space \n");

    // No function exists at 0b:00.0, so the file cannot be opened, which is told apart from a
    // capability that was looked for and not found.
    out = capture_stdout([&] {
        EXPECT_EQ(get_pcie_capability_offset("/sys/bus/pci/devices/0000:0b:00.0/config", 0x10, &offset),
                  VELM_ERR_OPEN_FILE);
    });
    EXPECT_EQ(out, "can't open name /sys/bus/pci/devices/0000:0b:00.0/config\n");
}

TEST_F(ConfigSpace, ReadPciDataReadsFourBytesInMachineOrder) {
    PciFunctionSpec spec = PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x201a);
    // Ends the file at 0x100, so that a read across the end can be tried below.
    spec.config_size = 256;
    add(spec);
    const uint8_t location[3] = {0x09, 0x00, 0x0};
    uint32_t value = 0;
    EXPECT_EQ(read_PCI_data(location, 0, &value), VELM_OK);
    // Bytes 86 80 21 15 form one little-endian number, with the device ID in the upper half and
    // the vendor ID in the lower.
    EXPECT_EQ(value, 0x15218086u);
    EXPECT_EQ(read_PCI_data(location, 0x2C, &value), VELM_OK);
    EXPECT_EQ(value, 0x201a1d5au);
    // The last register but one would reach past the 256 bytes.
    EXPECT_EQ(read_PCI_data(location, 0xFE, &value), kNotInConfigSpace);
    // A failed read sets all bits instead of leaving the value of the read before.
    EXPECT_EQ(value, 0xFFFFFFFFu);

    const uint8_t missing[3] = {0x0c, 0x00, 0x1};
    // This reader reports a missing function as kNotInConfigSpace, where
    // get_pcie_capability_offset gives VELM_ERR_OPEN_FILE.
    std::string out = capture_stdout([&] { EXPECT_EQ(read_PCI_data(missing, 0, &value), kNotInConfigSpace); });
    EXPECT_EQ(out, "Can't open /sys/bus/pci/devices/0000:0c:00.1/config.\n");
    EXPECT_EQ(read_PCI_data(location, 0, nullptr), VELM_ERR_PARAM_NULL_POINTER);
}

// The port scan's reader of subsystem IDs by location reads each function
// once; IDs the probe read by the interface's own path stand in for a read.
TEST_F(ConfigSpace, SubsystemIdsByLocationAreReadOncePerFunction) {
    PciFunctionSpec spec = PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x2040);
    add(spec);
    const uint8_t location[3] = {0x09, 0x00, 0x0};
    PciSubsystemIds ids;
    uint32_t vendor = 0, device = 0;
    ids.read(location, &vendor, &device);
    EXPECT_EQ(vendor, 0x1d5au);
    EXPECT_EQ(device, 0x2040u);
    spec.subsystem_device = 0x2041;
    // The file changes behind the object's back, so the next answer tells its source: 0x2040 was
    // remembered, 0x2041 was read anew.
    machine.write_bytes("sys/devices/pci0000:00/0000:00:1c.0/0000:09:00.0/config", spec.config_bytes());
    ids.read(location, &vendor, &device);
    EXPECT_EQ(device, 0x2040u);
    PciSubsystemIds fresh;
    fresh.read(location, &vendor, &device);
    EXPECT_EQ(device, 0x2041u);

    const uint8_t missing[3] = {0x0c, 0x00, 0x1};
    fresh.read(missing, &vendor, &device);
    EXPECT_EQ(vendor, kIdNotRead);
    EXPECT_EQ(device, kIdNotRead);
    // The machine has no function at this location, so the IDs returned for it can come from
    // remember alone.
    const uint8_t remembered[3] = {0x0d, 0x00, 0x0};
    fresh.remember(remembered, 0x1d5a, 0x204a);
    fresh.remember(remembered, 0x1111, 0x2222);  // the first IDs stay
    fresh.read(remembered, &vendor, &device);
    EXPECT_EQ(vendor, 0x1d5au);
    EXPECT_EQ(device, 0x204au);
}

// Once most of its room is taken it reads every function it is asked for,
// still giving each its own IDs.
TEST_F(ConfigSpace, SubsystemIdsByLocationBeyondTheRoomAreReadEveryTime) {
    PciFunctionSpec spec = PciFunctionSpec::nic(0x8086, 0x1521, 0x1d5a, 0x2040);
    add(spec);
    PciSubsystemIds ids;
    uint32_t vendor = 0, device = 0;
    // Each n gives a different location, none of them on bus 9: n = 1999 is bus 0x17, device 0x19,
    // function 7. None exists in the machine, yet the failed reads use up the room.
    for (unsigned n = 0; n < 2000; ++n) {
        const uint8_t other[3] = {static_cast<uint8_t>(0x10 + n / 256), static_cast<uint8_t>(n % 256 / 8),
                                  static_cast<uint8_t>(n % 8)};
        ids.read(other, &vendor, &device);
        ASSERT_EQ(device, kIdNotRead);
    }
    const uint8_t location[3] = {0x09, 0x00, 0x0};
    ids.read(location, &vendor, &device);
    EXPECT_EQ(device, 0x2040u);
    spec.subsystem_device = 0x2041;
    machine.write_bytes("sys/devices/pci0000:00/0000:00:1c.0/0000:09:00.0/config", spec.config_bytes());
    ids.read(location, &vendor, &device);
    // The same steps gave 0x2040 in the test before; here the second read goes to the file again
    // and sees the change.
    EXPECT_EQ(device, 0x2041u);
}

}  // namespace
