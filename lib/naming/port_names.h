#pragma once

// The names velm gives the ports of the table: the proposed interface name,
// the slot-and-port name and the alternative names, with what is wrong with
// a configured panel name. Built from the open library's tables by the
// rules of name_rules.h; -udev, -link and -ipbatch print them.
//
// Slot-and-port names: a port of a module's slot is the slot's designation
// part and its number in the slot ("slot1p2"), counted in PCI order as the
// default panel names count (downward from 4 on an RXM-Z331); the one port
// of an onboard-device record is the record's designation part ("lan3"),
// with its number when several ports share the designation; a USB adapter
// is named after its USB ports ("usbp1p4"). Where that gives no usable name,
// or the same name as another port's name, the port is named after its PCI
// location instead ("p94s0f3"). Ports in no slot get no name. An SR-IOV
// virtual function gets each name of its physical function with "v<N>"
// appended ("slot2p1v3"); the physical ports' names are those of the same
// machine without VFs.

#include <cstdint>
#include <string>
#include <vector>

#include "tables/tables.h"

namespace velm::naming {

struct PortNames {
    std::string panel;           // the panel name without " (*)"; empty for none
    bool default_panel = false;  // a default "(*)" name
    // Why a configured panel name cannot be the interface's name ("the panel
    // name "WAN 1" cannot name an interface: it contains whitespace"); empty
    // when it can, or when the name is a default.
    std::string panel_problem;
    std::string slot_port;  // empty for none
    std::string proposed;   // the configured panel name, else the slot-and-port name; empty for none
    // The panel name (when it differs from the proposed name, is a valid
    // alternative name and no other port's) and the slot-and-port name
    // (when it differs from the proposed name), in that order.
    std::vector<std::string> alternatives;
    // For an SR-IOV virtual function, its physical function's index; -1 else.
    int physical_function = -1;
};

struct SharedName {
    std::string name;
    std::vector<uint32_t> ports;
    std::string problem;  // "the name "p2s0f0" is given to eth3 and eth7"
};

struct MachineNames {
    std::vector<PortNames> ports;  // one per port table entry, same index
    // The names that several ports got after all.
    std::vector<SharedName> shared;
    // Each port's interface name, escaped as messages show it.
    std::vector<std::string> eth_names;
};

MachineNames name_ports(const std::vector<eth_device_entry> &table);

// Messages are about every port, or with `only` (a port table index) about
// that port alone: udev runs -udev once per interface.
inline constexpr int kEveryPort = -1;

// For -udev, -ipbatch and -link without -rename: one message per port whose
// configured panel name gave way to its slot-and-port name.
void say_panel_names_replaced(const MachineNames &names, int only = kEveryPort);

// For -udev and -ipbatch: says what `shared` says and takes those names
// from every port that has them.
void drop_shared_names(MachineNames &names, int only = kEveryPort);

// False, with an error line ending in `skipped` ("no lines for it"), when
// a port's interface name is one the kernel refuses: such a port is left
// out of what -ipbatch, -link and -udev write.
bool kernel_could_name(std::string_view eth_name, const char *skipped);

}  // namespace velm::naming
