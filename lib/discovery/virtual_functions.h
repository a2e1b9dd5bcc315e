#pragma once

// SR-IOV virtual functions. A VF is a PCI function of its own (its device
// directory has a physfn link to its physical function, which has a virtfnN
// link back), not a front-panel port: the scan sets VFs aside, every pass
// over the physical ports runs as on the same machine without them, and
// velm_open appends them at the end with their physical function's slot,
// panel name (and " vfN") and module.

#include <vector>

#include "libvelm.h"
#include "tables/tables.h"

// Whether the freshly probed `port` is a VF; if so its physfn and vf_index
// are filled, its IDs read where its config space hides them, and it is
// moved to the end of `aside` for attach_virtual_functions.
bool set_aside_virtual_function(eth_device_entry &port, std::vector<eth_device_entry> &aside);

// Appends the VFs set aside to `ports`, after the physical ports: those of
// a physical function found in the table in its order and by index, then
// the others by location. Every one of them.
void attach_virtual_functions(std::vector<eth_device_entry> &ports, std::vector<eth_device_entry> aside);

// The index of the VF's physical function among the first `physical`
// entries of `ports`, or -1 when they list none (it has no network
// interface, or one in another network namespace).
int32_t physical_function_index(const std::vector<eth_device_entry> &ports, const eth_device_entry &vf,
                                uint32_t physical);
