// A large appliance for the benchmark, as a fake machine below a directory:
//     velm_bench_machine DIRECTORY PORTS
// writes DIRECTORY/root (the sysfs tree and the SMBIOS tables) and
// DIRECTORY/velm.cfg (a platform configuration file, one group per slot).
//
// PORTS (1, or a multiple of 8 up to 16384) Ethernet ports, half of them on
// modules and half onboard, and as many slot records as ports (one port:
// a single onboard one, the smallest appliance):
//   - PORTS/4 slots, each with a dual-port module (functions 0 and 1 of one
//     controller) below the first of the slot's two root ports: the slot is
//     wired to two root ports and the firmware writes a type-9 record for
//     each, with the slot's designation. The ports match the first record
//     along their device path, the costly way through the records.
//   - PORTS/8 quad-port onboard controllers, each below a root port of its
//     own, with a type-41 record per port naming the port's function.
// The buses are spread over four PCI roots (pci0000:00, :40, :80, :c0), as
// on a large server: one PCI domain has no room for so many buses below a
// single root bus. Type-9 records come before type-41 ones in the table.
// Past 512 ports the root ports run out: the controllers then share the bus
// below a root port, 32 devices to a bus, and the records name the
// controllers' functions (a module's two records its functions 0 and 1).
// The interfaces are eth0 ... (the modules' ports first, slot by slot, then
// the onboard ones), plus lo, a VLAN, a bridge and a bond, as on a running
// appliance.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;
using velm::test::SmbiosStructure;

constexpr int kMaxPorts = 16384;
constexpr unsigned kSparsePorts = 512;  // up to here, one controller below each root port
constexpr unsigned kDevicesPerBus = 32;
constexpr unsigned kRoots = 4;
constexpr unsigned kBusesPerRoot = 0x40;
constexpr uint16_t kIntel = 0x8086;
constexpr uint16_t kI350 = 0x1521;
constexpr uint16_t kOwn = MODULE_VENDOR_ID;

// What a module or an onboard design is, and the feature words the
// configuration file gives its ports (those the catalogue agrees with).
struct Design {
    uint16_t subsystem_vendor;
    uint16_t subsystem_device;
    const char *even_function_word;
    const char *odd_function_word;
};

// In turn over the slots: a bypass module, a plain one, a PoE one, and one
// the catalogue does not know (named by the legacy identification).
constexpr Design kModules[] = {
    {kOwn, 0x002A, "A_BYPASS-C", "A_BYPASS"},
    {kOwn, 0x2043, "NA", "NA"},
    {kOwn, 0x2016, "POE", "POE"},
    {kIntel, 0x0001, "NA", "NA"},
};
constexpr Design kOnboard[] = {
    {kOwn, 0x3017, "NA", "NA"},
    {kOwn, 0x301E, "A_BYPASS-C", "A_BYPASS"},
};

// Where the n-th device below the roots sits: its root port (device and
// function on the root bus) and the bus below the root port. Every root
// port takes two functions, the second of them for a slot's other root port.
struct Place {
    std::string host;
    unsigned root_bus;
    unsigned port_dev;
    unsigned port_fun;
    unsigned bus;
    unsigned dev = 0;  // the controller's device on the bus
};

Place place_of(unsigned n) {
    unsigned root_bus = (n % kRoots) * kBusesPerRoot;
    unsigned k = n / kRoots;
    char host[16];
    std::snprintf(host, sizeof host, "pci0000:%.2x", root_bus);
    return {host, root_bus, 1 + k / 4, 2 * (k % 4), root_bus + 1 + k};
}

// The dense layout: device n % 32 on the bus of the (n / 32)-th root port.
Place dense_place_of(unsigned n) {
    Place at = place_of(n / kDevicesPerBus);
    at.dev = n % kDevicesPerBus;
    return at;
}

std::string location(unsigned bus, unsigned dev, unsigned fun) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2x:%.2x.%x", bus, dev, fun);
    return text;
}

// "Slot 7": a name ending in a number.
std::string numbered(std::string_view prefix, unsigned number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

std::string mac_of(unsigned port) {
    char text[32];
    std::snprintf(text, sizeof text, "00:90:0b:%.2x:%.2x:%.2x", (port >> 16) & 0xFF, (port >> 8) & 0xFF, port & 0xFF);
    return text;
}

PciFunctionSpec nic(const Design &design) {
    return PciFunctionSpec::nic(kIntel, kI350, design.subsystem_vendor, design.subsystem_device, "igb");
}

PciFunctionSpec root_port() {
    PciFunctionSpec spec;
    spec.device = 0x2030;
    spec.header_type = 1;
    spec.driver = "pcieport";
    return spec;
}

class Appliance {
public:
    Appliance(const std::string &directory, unsigned ports)
        : machine_(directory + "/root"),
          ports_(ports),
          slots_(ports / 4),
          controllers_(ports / 8),
          dense_(ports > kSparsePorts) {}

    std::string build() {
        if (ports_ == 1) {
            build_single_port();
        } else {
            build_modules();
            build_onboard();
        }
        machine_.add_loopback();
        machine_.add_vlan("eth0.100", "eth0", mac_of(0));
        machine_.add_virtual_nic("br0", mac_of(ports_));
        machine_.add_bond("bond0", mac_of(ports_ + 1));
        place_in_sysfs(machine_, velm::test::EntryForm::v3, velm::test::smbios_table(records()));
        return config_;
    }

private:
    void build_modules() {
        for (unsigned s = 0; s < slots_; ++s) {
            Place at = place(s);
            const Design &design = kModules[s % std::size(kModules)];
            std::string slot_name = numbered("Slot ", s + 1);
            std::string first_port = location(at.root_bus, at.port_dev, at.port_fun);
            if (dense_) {
                for (unsigned f = 0; f < 2; ++f) {
                    type9_.push_back(velm::test::system_slot(slot_name, static_cast<uint8_t>(at.bus),
                                                             static_cast<uint8_t>(at.dev), static_cast<uint8_t>(f)));
                }
            } else {
                std::string second_port = location(at.root_bus, at.port_dev, at.port_fun + 1);
                machine_.add_pci_function(second_port, root_port(), at.host);
                type9_.push_back(velm::test::system_slot(slot_name, static_cast<uint8_t>(at.root_bus),
                                                         static_cast<uint8_t>(at.port_dev),
                                                         static_cast<uint8_t>(at.port_fun)));
                type9_.push_back(velm::test::system_slot(slot_name, static_cast<uint8_t>(at.root_bus),
                                                         static_cast<uint8_t>(at.port_dev),
                                                         static_cast<uint8_t>(at.port_fun + 1)));
            }
            config_ += "SLOT_NAME=\"" + slot_name + "\"\n";
            for (unsigned f = 0; f < 2; ++f) {
                add_port(first_port + "/" + location(at.bus, at.dev, f), design, at.host);
                config_ += feature_line(f, numbered(numbered("P", s + 1) + "-", f + 1), design);
            }
            config_ += "\n";
        }
    }

    void build_onboard() {
        for (unsigned c = 0; c < controllers_; ++c) {
            Place at = place(slots_ + c);
            const Design &design = kOnboard[c % std::size(kOnboard)];
            std::string parent = location(at.root_bus, at.port_dev, at.port_fun);
            for (unsigned f = 0; f < 4; ++f) {
                unsigned number = 4 * c + f + 1;
                std::string slot_name = numbered("Onboard LAN ", number);
                type41_.push_back(velm::test::onboard_device(slot_name, static_cast<uint8_t>(at.bus),
                                                             static_cast<uint8_t>(at.dev), static_cast<uint8_t>(f)));
                add_port(parent + "/" + location(at.bus, at.dev, f), design, at.host);
                config_ += "SLOT_NAME=\"" + slot_name + "\"\n";
                config_ += feature_line(f, numbered("LAN", number), design);
                config_ += "\n";
            }
        }
    }

    void build_single_port() {
        Place at = place_of(0);
        type41_.push_back(velm::test::onboard_device("Onboard LAN 1", static_cast<uint8_t>(at.bus), 0, 0));
        add_port(location(at.root_bus, at.port_dev, at.port_fun) + "/" + location(at.bus, 0, 0), kOnboard[0], at.host);
        config_ += "SLOT_NAME=\"Onboard LAN 1\"\n" + feature_line(0, "LAN1", kOnboard[0]);
    }

    Place place(unsigned n) const { return dense_ ? dense_place_of(n) : place_of(n); }

    void add_port(const std::string &chain, const Design &design, const std::string &host) {
        unsigned n = next_port_++;
        machine_.add_pci_nic(numbered("eth", n), chain, nic(design), mac_of(n), host);
    }

    static std::string feature_line(unsigned function, const std::string &panel_name, const Design &design) {
        const char *word = function % 2 == 0 ? design.even_function_word : design.odd_function_word;
        return "FUNCTION/NAME/FEATURE=\"" + std::to_string(function) + "/" + panel_name + "/" + word + "\"\n";
    }

    std::vector<SmbiosStructure> records() const {
        std::vector<SmbiosStructure> table;
        table.push_back(velm::test::other_structure(0, {"Firmware Vendor", "1.0"}, 0x18));
        table.push_back(velm::test::other_structure(1, {"Appliance Maker", "Large Appliance"}, 0x1B));
        table.insert(table.end(), type9_.begin(), type9_.end());
        table.insert(table.end(), type41_.begin(), type41_.end());
        table.push_back(velm::test::end_of_table());
        return table;
    }

    FakeMachine machine_;
    unsigned ports_;
    unsigned slots_;
    unsigned controllers_;
    bool dense_;
    unsigned next_port_ = 0;
    std::vector<SmbiosStructure> type9_;
    std::vector<SmbiosStructure> type41_;
    std::string config_;
};

int usage() {
    std::fprintf(stderr, "usage: velm_bench_machine DIRECTORY PORTS  (PORTS 1 or a multiple of 8, 8 to %d;\n"
                         "       DIRECTORY must not exist yet)\n", kMaxPorts);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return usage();
    char *end = nullptr;
    long ports = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || (ports != 1 && (ports < 8 || ports > kMaxPorts || ports % 8 != 0))) return usage();
    std::string directory = argv[1];
    std::error_code error;
    if (std::filesystem::exists(directory, error) || !std::filesystem::create_directories(directory, error)) {
        std::fprintf(stderr, "velm_bench_machine: cannot create %s\n", directory.c_str());
        return 1;
    }
    try {
        Appliance appliance(directory, static_cast<unsigned>(ports));
        std::string config = appliance.build();
        std::ofstream out(directory + "/velm.cfg");
        out << config;
        out.close();
        if (!out) throw std::runtime_error("cannot write " + directory + "/velm.cfg");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velm_bench_machine: %s\n", e.what());
        return 1;
    }
    return 0;
}
