/*
 * Builds a directory tree that looks like the sysfs of a machine with chosen network hardware,
 * under a root that the program under test is pointed at. The add functions first make a device
 * directory, with add_pci_function laying out the PCI path, and then hang an interface on it with
 * add_interface, which also makes the sys/class/net link. Directories are passed around relative
 * to the root and start with "sys/", which the link targets rely on. Physical devices must be
 * added before the VLANs that sit on them.
 */
#include "harness/fake_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace velm::test {

namespace {

// Little-endian, as PCI configuration space is: 0x8086 is stored as 86 80. Both at and at + 1 must
// lie inside the vector.
void put16(std::vector<uint8_t> &bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Four upper-case digits with leading zeros, as in the PCI_ID line of a uevent file; higher bits
// are dropped.
std::string hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

// The body starts after the two bytes for the ID and the next pointer, so body[2] is offset 4 of
// the capability, where the subsystem vendor belongs. The first two body bytes are reserved and
// stay 0.
PciCapability PciCapability::bridge_subsystem(uint16_t subsystem_vendor, uint16_t subsystem_device) {
    PciCapability cap{0x0D, std::vector<uint8_t>(6, 0)};
    cap.body[2] = static_cast<uint8_t>(subsystem_vendor & 0xFF);
    cap.body[3] = static_cast<uint8_t>(subsystem_vendor >> 8);
    cap.body[4] = static_cast<uint8_t>(subsystem_device & 0xFF);
    cap.body[5] = static_cast<uint8_t>(subsystem_device >> 8);
    return cap;
}

std::vector<uint8_t> PciFunctionSpec::config_bytes() const {
    // Raw bytes replace everything else, so a test can supply a damaged or unusual configuration
    // space.
    if (raw_config) return *raw_config;
    // At least 256 bytes while filling in, so that the writes below stay in range for a small
    // config_size; the vector is cut to the real size at the end.
    std::vector<uint8_t> bytes(config_size < 256 ? 256 : config_size, 0);
    put16(bytes, 0x00, vendor);
    put16(bytes, 0x02, device);
    bytes[0x0E] = header_type;
    // Bit 7 only marks a multi-function device and is masked out. Subsystem IDs at 0x2C exist in
    // header type 0 alone; a bridge carries them in a capability.
    if ((header_type & 0x7F) == 0) {
        put16(bytes, 0x2C, subsystem_vendor);
        put16(bytes, 0x2E, subsystem_device);
    }
    if (!capabilities.empty()) {
        // The capability-list bit of the status register; without it a reader ignores the pointer
        // at 0x34.
        bytes[0x06] |= 0x10;
        bytes[0x34] = 0x40;
        size_t at = 0x40;
        for (size_t i = 0; i < capabilities.size(); ++i) {
            bytes[at] = capabilities[i].id;
            // Each capability gets 0x10 bytes and points to the next, the last one to 0. With two
            // of them, the one at 0x40 points to 0x50.
            bytes[at + 1] = i + 1 < capabilities.size() ? static_cast<uint8_t>(at + 0x10) : 0;
            // 14 bytes are left of the 0x10 after ID and pointer; a longer body is cut so it does
            // not run into the next capability.
            for (size_t b = 0; b < capabilities[i].body.size() && b < 14; ++b) bytes[at + 2 + b] = capabilities[i].body[b];
            at += 0x10;
        }
    }
    // A config_size of 64 leaves just the standard header: the pointer at 0x34 remains, but the
    // capabilities it leads to are gone.
    bytes.resize(config_size);
    return bytes;
}

PciFunctionSpec PciFunctionSpec::nic(uint16_t vendor, uint16_t device, uint16_t subsystem_vendor,
                                     uint16_t subsystem_device, std::string driver) {
    PciFunctionSpec spec;
    spec.vendor = vendor;
    spec.device = device;
    spec.subsystem_vendor = subsystem_vendor;
    spec.subsystem_device = subsystem_device;
    spec.driver = std::move(driver);
    return spec;
}

FakeMachine::FakeMachine() {
    std::string pattern = (fs::temp_directory_path() / "velm-machine-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    make_layout();
}

// Uses a directory chosen by the caller and leaves it in place at the end, so the tree can be
// looked at or used afterwards.
FakeMachine::FakeMachine(std::string directory) : root_(std::move(directory)), remove_on_exit_(false) {
    make_layout();
}

FakeMachine::~FakeMachine() {
    if (!remove_on_exit_) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// These exist even when no device is added, so a machine without network ports still has the
// directories to list.
void FakeMachine::make_layout() {
    make_dir("sys/class/net");
    make_dir("sys/devices/pci0000:00");
    make_dir("sys/bus/pci/devices");
}

std::string FakeMachine::path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

void FakeMachine::write_file(std::string_view relative, std::string_view content) {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Catches a failed open as well, since writing to a stream that is not open leaves it in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void FakeMachine::write_bytes(std::string_view relative, const std::vector<uint8_t> &bytes) {
    // The view has an explicit length, so zero bytes in the data do not end it.
    write_file(relative, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

void FakeMachine::make_dir(std::string_view relative) { fs::create_directories(path(relative)); }

void FakeMachine::make_symlink(std::string_view relative, std::string_view target) {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    std::error_code ignored;
    // create_symlink fails if the name exists, and devices may be written twice, so an old link
    // goes first. The target is stored as given and need not exist.
    fs::remove(p, ignored);
    fs::create_symlink(std::string(target), p);
}

// Removes a tree, but for a link such as sys/class/net/eth2 only the link itself, not the device
// behind it. A missing path is no error.
void FakeMachine::remove(std::string_view relative) { fs::remove_all(path(relative)); }

// Walks the chain from the host bridge down: "00:1c.0/01:00.0" makes the bridge 0000:00:1c.0 and,
// inside it, the function 0000:01:00.0 from spec. Returns the directory of the last one.
std::string FakeMachine::add_pci_function(std::string_view chain, const PciFunctionSpec &spec,
                                          std::string_view host) {
    std::string dir = "sys/devices/" + std::string(host);
    // Functions below the host bridge "pciDDDD:BB" belong to PCI domain DDDD.
    std::string_view domain = host.substr(3, host.find(':') - 3);
    std::string_view rest = chain;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view location = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        std::string name = std::string(domain) + ":" + std::string(location);
        dir += "/" + name;
        bool last = rest.empty();
        // A bridge shared with an earlier device is kept as it is. The last function is written
        // even if it exists, so a repeated call replaces its files.
        if (!last && fs::exists(path(dir + "/config"))) continue;
        PciFunctionSpec bridge;
        bridge.device = 0x2940;  // a root port
        bridge.header_type = 1;
        bridge.driver = "pcieport";
        const PciFunctionSpec &used = last ? spec : bridge;
        make_dir(dir);
        write_bytes(dir + "/config", used.config_bytes());
        // The class tells a bridge (60400) from an Ethernet controller (20000) and depends on the
        // header type alone.
        std::string uevent = "DRIVER=" + used.driver + "\nPCI_CLASS=" + (used.header_type ? "60400" : "20000") +
                             "\nPCI_ID=" + hex4(used.vendor) + ":" + hex4(used.device) +
                             "\nPCI_SUBSYS_ID=" + hex4(used.subsystem_vendor) + ":" + hex4(used.subsystem_device) +
                             "\nPCI_SLOT_NAME=" + name + "\n";
        write_file(dir + "/uevent", uevent);
        // The bus directory lists all functions side by side, three levels below sys, hence the
        // three steps up before "devices/...".
        make_symlink("sys/bus/pci/devices/" + name, "../../../" + dir.substr(4));
    }
    return dir;
}

void FakeMachine::add_interface(std::string_view name, std::string_view device_dir, std::string_view mac) {
    std::string if_dir = std::string(device_dir) + "/net/" + std::string(name);
    make_dir(if_dir);
    write_file(if_dir + "/address", std::string(mac) + "\n");
    write_file(if_dir + "/uevent", "INTERFACE=" + std::string(name) + "\n");
    // device -> the device directory, relative to the interface directory.
    fs::path device_rel = fs::path(std::string(device_dir)).lexically_relative(fs::path(if_dir));
    // From DEVICE/net/NAME this is "../..", so the link still holds if the tree is moved.
    make_symlink(if_dir + "/device", device_rel.string());
    // sys/class/net/NAME -> ../../devices/...
    make_symlink("sys/class/net/" + std::string(name), "../../" + if_dir.substr(4));
}

std::string FakeMachine::add_pci_nic(std::string_view name, std::string_view chain, const PciFunctionSpec &spec,
                                     std::string_view mac, std::string_view host) {
    std::string dir = add_pci_function(chain, spec, host);
    add_interface(name, dir, mac);
    return dir;
}

// The physical function is given by chain and spec, and one VF is made for each name, in order.
// Returns the chains of the VFs, which can serve as positions for further calls.
std::vector<std::string> FakeMachine::add_virtual_functions(std::string_view pf_chain, const PciFunctionSpec &pf_spec,
                                                            const std::vector<std::string> &vf_names,
                                                            const SriovSpec &sriov, std::string_view host) {
    size_t cut = pf_chain.rfind('/');
    // Keeps the slash at the end, so a location can be appended directly; a function on the root
    // bus has an empty parent chain.
    std::string parent_chain = cut == std::string_view::npos ? "" : std::string(pf_chain.substr(0, cut + 1));
    std::string_view pf_location = pf_chain.substr(cut == std::string_view::npos ? 0 : cut + 1);
    // Relies on the fixed form BB:DD.F with two-digit bus and device. Device and function are
    // packed into one byte: 10.1 becomes 0x10 << 3 | 1 = 0x81.
    unsigned bus = std::stoul(std::string(pf_location.substr(0, 2)), nullptr, 16);
    unsigned devfn = std::stoul(std::string(pf_location.substr(3, 2)), nullptr, 16) << 3 |
                     std::stoul(std::string(pf_location.substr(6, 1)), nullptr, 16);
    std::string_view domain = host.substr(3, host.find(':') - 3);
    // The PF's directory, as it was made (writing the same files again).
    std::string pf_dir = add_pci_function(pf_chain, pf_spec, host);
    write_file(pf_dir + "/sriov_totalvfs", std::to_string(sriov.total) + "\n");
    write_file(pf_dir + "/sriov_numvfs", std::to_string(vf_names.size()) + "\n");
    write_file(pf_dir + "/sriov_offset", std::to_string(sriov.offset) + "\n");
    write_file(pf_dir + "/sriov_stride", std::to_string(sriov.stride) + "\n");
    write_file(pf_dir + "/sriov_vf_device", hex4(sriov.vf_device) + "\n");
    std::vector<std::string> chains;
    for (size_t n = 0; n < vf_names.size(); ++n) {
        // SR-IOV numbering: bus and devfn form a 16-bit number, to which offset and stride are
        // added. For 01:00.0 with offset 0x180 and stride 4, VF 1 is 0x100 + 0x180 + 4 = 0x284, or
        // 02:10.4, so a VF can land on the next bus.
        unsigned rid = (bus << 8 | devfn) + sriov.offset + static_cast<unsigned>(n) * sriov.stride;
        char location[16];
        std::snprintf(location, sizeof location, "%02x:%02x.%x", (rid >> 8) & 0xFF, (rid >> 3) & 0x1F, rid & 7);
        PciFunctionSpec vf = pf_spec;
        // The configuration space of a VF reads FFFF for vendor and device. The real IDs are put
        // in the vendor, device and uevent files below.
        vf.vendor = 0xFFFF;
        vf.device = 0xFFFF;
        vf.driver = sriov.driver;
        std::string chain = parent_chain + location;
        std::string vf_dir = add_pci_function(chain, vf, host);
        std::string name = std::string(domain) + ":" + location;
        // Overwrites the uevent file that add_pci_function just made, which would show FFFF:FFFF.
        write_file(vf_dir + "/uevent", "DRIVER=" + sriov.driver + "\nPCI_CLASS=20000\nPCI_ID=" + hex4(pf_spec.vendor) +
                                           ":" + hex4(sriov.vf_device) + "\nPCI_SUBSYS_ID=" +
                                           hex4(pf_spec.subsystem_vendor) + ":" + hex4(pf_spec.subsystem_device) +
                                           "\nPCI_SLOT_NAME=" + name + "\n");
        write_file(vf_dir + "/vendor", "0x" + hex4(pf_spec.vendor) + "\n");
        write_file(vf_dir + "/device", "0x" + hex4(sriov.vf_device) + "\n");
        std::string pf_name = pf_dir.substr(pf_dir.rfind('/') + 1);
        // One step up is enough in both directions, because a VF shares the parent chain and so
        // lies beside its physical function, even with another bus number.
        make_symlink(vf_dir + "/physfn", "../" + pf_name);
        make_symlink(pf_dir + "/virtfn" + std::to_string(n), "../" + name);
        char mac[32];
        // Locally administered address made of the physical function's bus and devfn, then the
        // VF's own number. Two VFs at different locations cannot get the same one within a domain.
        std::snprintf(mac, sizeof mac, "02:00:%02x:%02x:%02x:%02x", bus & 0xFF, devfn & 0xFF, (rid >> 8) & 0xFF,
                      rid & 0xFF);
        add_interface(vf_names[n], vf_dir, mac);
        chains.push_back(chain);
    }
    return chains;
}

void FakeMachine::add_virtio_nic(std::string_view name, std::string_view chain, int virtio_index,
                                 std::string_view mac) {
    PciFunctionSpec virtio_pci;
    virtio_pci.vendor = 0x1af4;
    virtio_pci.device = 0x1041;
    virtio_pci.subsystem_vendor = 0x1af4;
    virtio_pci.subsystem_device = 0x1041;
    virtio_pci.driver = "virtio-pci";
    // The interface hangs on a virtio device below the PCI function, so its device link leads to
    // virtioN and the PCI function is one level further up.
    std::string pci_dir = add_pci_function(chain, virtio_pci);
    std::string virtio_dir = pci_dir + "/virtio" + std::to_string(virtio_index);
    make_dir(virtio_dir);
    write_file(virtio_dir + "/uevent", "DRIVER=virtio_net\nMODALIAS=virtio:d00000001v00001AF4\n");
    write_file(virtio_dir + "/vendor", "0x1af4\n");
    write_file(virtio_dir + "/device", "0x0001\n");
    write_file(virtio_dir + "/status", "0x0000000f\n");
    add_interface(name, virtio_dir, mac);
}

// For a port that is not on PCI: the device directory has a uevent file but no config file or PCI
// address.
void FakeMachine::add_platform_nic(std::string_view name, std::string_view device_dir, std::string_view mac) {
    make_dir(device_dir);
    write_file(std::string(device_dir) + "/uevent", "DRIVER=dwmac\nOF_NAME=ethernet\n");
    add_interface(name, device_dir, mac);
}

void FakeMachine::add_usb_nic(std::string_view name, std::string_view controller_chain, std::string_view tail,
                              uint16_t vendor, uint16_t product, std::string_view mac) {
    PciFunctionSpec xhci;
    xhci.device = 0xa36d;
    xhci.driver = "xhci_hcd";
    // Several adapters may hang off one controller.
    std::string controller = "sys/devices/pci0000:00";
    // Rebuilds the path that add_pci_function would make for this chain, to see whether the
    // controller is there: "00:14.0" gives ".../pci0000:00/0000:00:14.0".
    for (size_t start = 0; start < controller_chain.size();) {
        size_t slash = controller_chain.find('/', start);
        if (slash == std::string_view::npos) slash = controller_chain.size();
        controller += "/0000:" + std::string(controller_chain.substr(start, slash - start));
        start = slash + 1;
    }
    if (!fs::exists(path(controller + "/config"))) add_pci_function(controller_chain, xhci);
    std::string usb_dir = controller + "/" + std::string(tail);
    make_dir(usb_dir);
    char product_line[64];
    // Hexadecimal without leading zeros, as the kernel writes PRODUCT: vendor 0x0bda appears as
    // "bda".
    std::snprintf(product_line, sizeof product_line, "PRODUCT=%x/%x/3000\n", vendor, product);
    write_file(usb_dir + "/uevent", std::string("DEVTYPE=usb_interface\nDRIVER=r8152\n") + product_line +
                                        "TYPE=0/0/0\nINTERFACE=255/255/0\n");
    add_interface(name, usb_dir, mac);
}

// Has no device link, which is what sets it apart from a port with hardware behind it.
void FakeMachine::add_virtual_nic(std::string_view name, std::string_view mac) {
    std::string dir = "sys/devices/virtual/net/" + std::string(name);
    make_dir(dir);
    write_file(dir + "/address", std::string(mac) + "\n");
    make_symlink("sys/class/net/" + std::string(name), "../../devices/virtual/net/" + std::string(name));
}

void FakeMachine::add_vlan(std::string_view name, std::string_view lower, std::string_view mac) {
    add_virtual_nic(name, mac);
    // The lower interface must have been added already, since read_symlink throws if its class
    // link is missing.
    std::string lower_dir = fs::read_symlink(path("sys/class/net/" + std::string(lower))).string();
    // ../../devices/... relative to sys/class/net
    std::string lower_rel = "sys/" + lower_dir.substr(std::string("../../").size());
    // The link lies in the lower interface's own directory, so the way to the VLAN is worked out
    // from there and depends on how deep that device sits.
    fs::path upper = fs::path("sys/devices/virtual/net/" + std::string(name)).lexically_relative(fs::path(lower_rel));
    make_symlink(lower_rel + "/upper_" + std::string(name), upper.string());
}

void FakeMachine::add_bond(std::string_view name, std::string_view mac) {
    add_virtual_nic(name, mac);
    std::string masters;
    std::ifstream in(path("sys/class/net/bonding_masters"));
    // A missing file leaves the list empty, so the first bond writes "bond0" and the next one
    // "bond0 bond1" on the same line.
    std::getline(in, masters);
    write_file("sys/class/net/bonding_masters", (masters.empty() ? "" : masters + " ") + std::string(name) + "\n");
}

void FakeMachine::add_loopback() { add_virtual_nic("lo", "00:00:00:00:00:00"); }

}  // namespace velm::test
