/*
 * Builds PCIe ports and whole switches as directories and small files on a FakeMachine. A switch
 * is made from the top down: the parent port if it is missing, then the upstream port, then the
 * downstream ports one bus further on. Ports are named by chains, which are turned into
 * directories under host bridge pci0000:00 when files are written, so these ports belong to domain
 * 0000.
 */
#include "harness/fake_pcie_switch.h"

#include <cstdio>
#include <filesystem>

namespace velm::test {

namespace {

PciFunctionSpec port_spec(uint16_t device) {
    PciFunctionSpec spec;
    spec.device = device;
    spec.header_type = 1;
    spec.driver = "pcieport";
    return spec;
}

std::string_view last_location(std::string_view chain) {
    size_t slash = chain.rfind('/');
    return slash == std::string_view::npos ? chain : chain.substr(slash + 1);
}

std::string two_hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

// The directory of the function at `chain`, relative to the root.
std::string function_dir(std::string_view chain) {
    std::string dir = "sys/devices/pci0000:00";
    // Each part of the chain gets the domain prefix: 00:1c.0/03:00.0 gives
    // sys/devices/pci0000:00/0000:00:1c.0/0000:03:00.0. No slash follows the last part, so the
    // chain's end stands in for it, and start then passes that end and stops the loop.
    for (size_t start = 0; start <= chain.size();) {
        size_t slash = chain.find('/', start);
        if (slash == std::string_view::npos) slash = chain.size();
        dir += "/0000:" + std::string(chain.substr(start, slash - start));
        start = slash + 1;
    }
    return dir;
}

// A function counts as present once its config file is there; a bare directory is not enough.
bool exists(const FakeMachine &machine, std::string_view chain) {
    return std::filesystem::exists(machine.path(function_dir(chain) + "/config"));
}

}  // namespace

std::string add_pcie_port(FakeMachine &machine, std::string_view chain, const std::vector<std::string> &services,
                          uint16_t device) {
    std::string dir = function_dir(chain);
    if (!exists(machine, chain)) machine.add_pci_function(chain, port_spec(device));
    // Service names carry the port's own address, not the whole chain, as in 0000:03:00.0:pcie102.
    std::string own = "0000:" + std::string(last_location(chain));
    for (const std::string &service : services) {
        std::string service_dir = dir + "/" + own + ":" + service;
        machine.write_file(service_dir + "/uevent", "DRIVER=\n");
    }
    machine.make_dir(dir + "/power");
    return dir;
}

std::string add_root_port(FakeMachine &machine, std::string_view location) {
    return add_pcie_port(machine, location, {"pcie001", "pcie002", "pcie010"}, 0x2940);
}

FakePcieSwitch add_pcie_switch(FakeMachine &machine, std::string_view parent_chain, uint8_t upstream_bus,
                               const std::vector<uint8_t> &downstream_devices) {
    std::string parent_dir = exists(machine, parent_chain) ? function_dir(parent_chain) : add_root_port(machine, parent_chain);
    // Bus numbers are decimal in this file but hex in directory names: bus 0x0a is written as 10
    // here and as 0a in the path.
    machine.write_file(parent_dir + "/secondary_bus_number", std::to_string(upstream_bus) + "\n");

    FakePcieSwitch made;
    made.upstream = std::string(parent_chain) + "/" + two_hex(upstream_bus) + ":00.0";
    std::string upstream_dir = add_pcie_port(machine, made.upstream, {"pcie102"}, 0x8724);
    unsigned internal_bus = upstream_bus + 1u;
    machine.write_file(upstream_dir + "/secondary_bus_number", std::to_string(internal_bus) + "\n");
    machine.make_dir(upstream_dir + "/pci_bus/0000:" + two_hex(internal_bus));

    for (uint8_t device : downstream_devices) {
        std::string chain = made.upstream + "/" + two_hex(internal_bus) + ":" + two_hex(device) + ".0";
        add_pcie_port(machine, chain, {"pcie204", "pcie210"}, 0x8724);
        made.downstream.push_back(chain);
    }
    return made;
}

}  // namespace velm::test
