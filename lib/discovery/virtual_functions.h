#pragma once

// SR-IOV virtual functions. A VF is a PCI function of its own (its device
// directory has a physfn link to its physical function, which has a virtfnN
// link back), not a front-panel port: the scan sets VFs aside, every pass
// over the physical ports runs as on the same machine without them, and
// velm_open appends them at the end with their physical function's slot,
// panel name (and " vfN") and module.

#include "libvelm.h"
#include "tables/tables.h"

// Called by the scan before it lists /sys/class/net.
void forget_virtual_functions();

// Whether the freshly probed `port` is a VF; if so its physfn and vf_index
// are filled, its IDs read where its config space hides them, and it is
// kept aside for attach_virtual_functions.
bool set_aside_virtual_function(eth_device_entry &port);

// Appends the VFs set aside, after the physical ports: those of a physical
// function found in the table in its order and by index, then the others
// by location. As many as the table holds.
void attach_virtual_functions();

// The index of the VF's physical function among the first `physical`
// ports of the table, or -1 when the table lists none (it has no network
// interface, or one in another network namespace).
int32_t physical_function_index(const eth_device_entry &vf, uint32_t physical);
