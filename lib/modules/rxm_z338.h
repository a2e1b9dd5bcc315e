#pragma once

// The RXM-Z338: its interfaces sit below the PCI device that carries the
// module's subsystem IDs, so the catalogue cannot name them from their own.

#include <cstdint>
#include <string_view>

#include "tables/machine.h"

// Where the check reads the subsystem IDs of a PCI function on a port's
// device path: the scan's reader (PciSubsystemIds, discovery/pci_config.h),
// which reads each function once for all the ports below it.
class FunctionSubsystemIds {
public:
    // The IDs of the function at bus, device, function location[0..2];
    // `function_dir` is the port's device path up to that function's own
    // directory. What cannot be read is left as it was.
    virtual void read(std::string_view function_dir, const uint8_t location[3], uint32_t *subsystem_vendor_id,
                      uint32_t *subsystem_device_id) = 0;

protected:
    ~FunctionSubsystemIds() = default;
};

// 1 when port `index` of the port table belongs to an RXM-Z338 module (its
// model, panel name and feature are then set), 0 otherwise. Calling it again
// for the same port gives the same result. The slot matching of the port
// scan asks it for every port, before each of its passes.
int32_t identify_rxm_z338(velm::Machine &machine, uint32_t index, FunctionSubsystemIds &subsystem_ids);
