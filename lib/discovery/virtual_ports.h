#pragma once

#include <functional>

#include "tables/machine.h"

// The virtual interfaces of /sys/class/net (VLANs, bridges, bonds...) as the
// port scan met them, in directory order: the scan reads every interface's
// link once, and the report lists what it found rather than reading the
// links again.

// Called by the scan: before it lists the directory, and for each virtual
// interface it finds there.
void forget_virtual_interfaces(velm::VirtualInterfaces &found, bool listed);
void note_virtual_interface(velm::VirtualInterfaces &found, const char *eth_name);

// Calls `visit` with the name and the MAC address (empty when it cannot be
// read) of every virtual interface the scan of `machine` found (without
// one, or with the directory changed since, of the directory as it is now,
// less the machine's ports). With a filter, only the interface of exactly
// that name.
void for_each_virtual_interface(const velm::Machine &machine, const char *eth_name_filter,
                                const std::function<void(const char *eth_name, const char *mac_address)> &visit);
