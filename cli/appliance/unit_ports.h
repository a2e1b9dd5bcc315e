#pragma once

// The ports of the open library's scan as -watch and -identify need them:
// the one place where those operations read the port and slot tables.

#include <string>
#include <vector>

namespace velm::appliance {

struct UnitPort {
    std::string eth_name;
    std::string panel;      // the panel name without " (*)"; empty for none
    std::string slot;       // the slot record's designation; empty for none
    std::string slot_port;  // the slot-and-port name ("slot1p2"); empty for none
    // The alternative names velm gives the port (panel and slot-and-port names).
    std::vector<std::string> alternatives;
    // Where it sits (its PCI slot name or udev ID_PATH; the interface name
    // when neither is known): the same port from one scan to the next.
    std::string place;
};

// Virtual interfaces are no ports and are not listed.
std::vector<UnitPort> unit_ports();

}  // namespace velm::appliance
