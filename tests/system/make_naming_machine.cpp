// A fake machine for the naming tests against udev, systemd and ip:
//     velm_naming_machine DIRECTORY
// writes DIRECTORY/root, a sysfs tree complete enough for udev (every
// interface with the attributes net_setup_link reads, every device with its
// subsystem link, the PCI devices' ID files), with SMBIOS tables in
// sys/firmware/dmi/tables; DIRECTORY/velm.cfg, whose panel names are all
// usable; DIRECTORY/tricky.cfg, whose panel names break every rule; and
// DIRECTORY/ports, one "NAME IFINDEX" line per interface, for the ifb
// devices that stand for them.
//
//   eth0  00:19.0          onboard record LAN1; velm.cfg names it MGMT
//   eth1  00:1f.6          onboard record LAN3, default name
//   eth2  00:1c.0/01:00.0  } a bypass module in Slot 1, default names
//   eth3  00:1c.0/01:00.1  }
//   eth4  00:1d.0/02:00.0  Slot 2; velm.cfg names it WAN
//   eth5  00:14.0          a USB adapter on port 1 of the second bus
//   eth6  5e:00.0          behind a second PCI root, no slot record
//   eth0.100               a VLAN on eth0

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "modules/module_vendor.h"

namespace fs = std::filesystem;

namespace {

using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;

constexpr int kFirstIfindex = 10;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x\n", digits, value);
    return text;
}

unsigned read16(const std::vector<char> &config, size_t at) {
    return static_cast<unsigned char>(config[at]) | static_cast<unsigned>(static_cast<unsigned char>(config[at + 1])) << 8;
}

// The attributes udev reads of the devices on the way from an interface to
// the root: the subsystem link of each, the ID files of PCI functions, the
// device type of USB devices.
void describe_devices(FakeMachine &machine, fs::path dir) {
    const fs::path devices = machine.path("sys/devices");
    for (; dir != devices && dir.has_parent_path(); dir = dir.parent_path()) {
        std::string name = dir.filename().string();
        std::string relative = dir.lexically_relative(machine.root()).string();
        if (fs::exists(dir / "config")) {
            std::ifstream in(dir / "config", std::ios::binary);
            std::vector<char> config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bool bridge = (config[0x0E] & 0x7F) == 1;
            machine.write_file(relative + "/vendor", hex(read16(config, 0x00), 4));
            machine.write_file(relative + "/device", hex(read16(config, 0x02), 4));
            machine.write_file(relative + "/subsystem_vendor", hex(bridge ? 0 : read16(config, 0x2C), 4));
            machine.write_file(relative + "/subsystem_device", hex(bridge ? 0 : read16(config, 0x2E), 4));
            machine.write_file(relative + "/class", hex(bridge ? 0x060400 : 0x020000, 6));
            machine.make_symlink(relative + "/subsystem",
                                 fs::path(machine.path("sys/bus/pci")).lexically_relative(dir).string());
        } else if (name.starts_with("usb") || name.find('-') != std::string::npos) {
            if (name.find(':') == std::string::npos) machine.write_file(relative + "/uevent", "DEVTYPE=usb_device\n");
            machine.make_symlink(relative + "/subsystem",
                                 fs::path(machine.path("sys/bus/usb")).lexically_relative(dir).string());
        }
    }
}

// What net_setup_link reads of an interface, and its ifindex.
void describe_interface(FakeMachine &machine, const std::string &name, int ifindex) {
    fs::path link = machine.path("sys/class/net/" + name);
    fs::path dir = fs::canonical(link);
    std::string relative = dir.lexically_relative(machine.root()).string();
    std::string index = std::to_string(ifindex) + "\n";
    machine.write_file(relative + "/type", "1\n");
    machine.write_file(relative + "/ifindex", index);
    machine.write_file(relative + "/iflink", index);
    machine.write_file(relative + "/addr_assign_type", "0\n");
    machine.write_file(relative + "/name_assign_type", "1\n");
    machine.write_file(relative + "/dev_port", "0\n");
    machine.write_file(relative + "/uevent", "INTERFACE=" + name + "\nIFINDEX=" + std::to_string(ifindex) + "\n");
    machine.make_symlink(relative + "/subsystem",
                         fs::path(machine.path("sys/class/net")).lexically_relative(dir).string());
    if (fs::exists(dir / "device")) describe_devices(machine, fs::canonical(dir / "device"));
}

void build(const std::string &directory) {
    FakeMachine machine(directory + "/root");
    machine.make_dir("sys/bus/pci");
    machine.make_dir("sys/bus/usb");
    machine.add_pci_nic("eth0", "00:19.0", PciFunctionSpec::nic(0x8086, 0x1533, 0x8086, 0), "00:90:0b:00:00:01");
    machine.add_pci_nic("eth1", "00:1f.6", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0), "00:90:0b:00:00:02");
    PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
    machine.add_pci_nic("eth2", "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
    machine.add_pci_nic("eth3", "00:1c.0/01:00.1", bypass, "00:90:0b:00:00:04");
    machine.add_pci_nic("eth4", "00:1d.0/02:00.0", PciFunctionSpec::nic(0x8086, 0x10d3, 0x8086, 0xa01f),
                        "00:90:0b:00:00:05");
    machine.add_usb_nic("eth5", "00:14.0", "usb2/2-1/2-1:1.0", 0x0bda, 0x8153, "00:e0:4c:68:00:01");
    machine.add_pci_nic("eth6", "5d:00.0/5e:00.0", PciFunctionSpec::nic(0x8086, 0x10d3, 0x8086, 0xa01f),
                        "00:90:0b:00:00:07", "pci0000:5d");
    machine.add_loopback();
    machine.add_vlan("eth0.100", "eth0", "00:90:0b:00:00:01");

    std::string ports;
    for (int k = 0; k <= 6; ++k) {
        std::string name = "eth" + std::to_string(k);
        describe_interface(machine, name, kFirstIfindex + k);
        ports += name + " " + std::to_string(kFirstIfindex + k) + "\n";
    }
    machine.write_file("../ports", ports);

    using velm::test::onboard_device;
    using velm::test::system_slot;
    place_in_sysfs(machine, velm::test::EntryForm::v3,
                   velm::test::smbios_table({onboard_device("LAN1", 0x00, 0x19, 0), onboard_device("LAN3", 0x00, 0x1f, 6),
                                             system_slot("Slot 1", 0x00, 0x1c, 0), system_slot("Slot 2", 0x00, 0x1d, 0),
                                             velm::test::end_of_table()}));

    machine.write_file("../velm.cfg",
                       "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/MGMT/NCSI\"\n"
                       "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/WAN/NA\"\n");
    // A space and UTF-8, a name two ports share, one too long for an
    // interface (a fine alternative name), a 0xFF byte.
    machine.write_file("../tricky.cfg",
                       "SLOT_NAME=\"LAN1\"\nFUNCTION/NAME/FEATURE=\"0/W\xc3\xa4n 1/NCSI\"\n"
                       "SLOT_NAME=\"LAN3\"\nFUNCTION/NAME/FEATURE=\"6/HA/NA\"\n"
                       "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/HA/NA\"\n"
                       "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/Uplink-To-Core-Switch/A_BYPASS-C\"\n"
                       "FUNCTION/NAME/FEATURE=\"1/A\xff" "B/A_BYPASS\"\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm_naming_machine DIRECTORY\n");
        return 2;
    }
    try {
        build(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velm_naming_machine: %s\n", e.what());
        return 1;
    }
    return 0;
}
