#pragma once

// PCIe ports and switches on a fake machine, shaped like the kernel's:
// a port's directory holds its port-service devices ("0000:00:1c.0:pcie001"),
// whose names begin with the port's own, beside its child devices; a
// switch's upstream port sits below a root port (or below a downstream port
// of another switch), its downstream ports on the next bus below it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness/fake_machine.h"

namespace velm::test {

// A PCIe port (root port or switch port) with PCI device ID `device` at
// `chain`, with its port services. An existing function there keeps its
// config and gets the services added. Returns its directory.
std::string add_pcie_port(FakeMachine &machine, std::string_view chain, const std::vector<std::string> &services,
                          uint16_t device);

// The root port at `location`, "00:1c.0", with the services of a root port.
std::string add_root_port(FakeMachine &machine, std::string_view location);

struct FakePcieSwitch {
    std::string upstream;                 // chain of the upstream port: "00:1c.0/03:00.0"
    std::vector<std::string> downstream;  // chains of the downstream ports: "00:1c.0/03:00.0/04:01.0", ...
};

// A switch below the port at `parent_chain`: the upstream port at
// `upstream_bus`:00.0, one downstream port per device number at
// (`upstream_bus` + 1):dd.0. A missing parent is made a root port.
FakePcieSwitch add_pcie_switch(FakeMachine &machine, std::string_view parent_chain, uint8_t upstream_bus,
                               const std::vector<uint8_t> &downstream_devices);

}  // namespace velm::test
