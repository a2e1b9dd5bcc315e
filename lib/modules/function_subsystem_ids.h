#pragma once

// Where module knowledge reads the subsystem IDs of a PCI function on a
// port's device path: the scan's reader (PciSubsystemIds,
// discovery/pci_config.h), which reads each function once for all the
// ports below it.

#include <cstdint>
#include <string_view>

class FunctionSubsystemIds {
public:
    // The IDs of the function at bus, device, function location[0..2];
    // `function_dir` is the port's device path up to that function's own
    // directory. kIdNotRead (tables/tables.h) for what cannot be read.
    virtual void read(std::string_view function_dir, const uint8_t location[3], uint32_t *subsystem_vendor_id,
                      uint32_t *subsystem_device_id) = 0;

protected:
    ~FunctionSubsystemIds() = default;
};
