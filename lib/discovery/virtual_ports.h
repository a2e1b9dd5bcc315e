#pragma once

#include <cstdio>
#include <functional>

#include "libvelm.h"

// Calls `visit` with the name and the MAC address (empty when it cannot be
// read) of every virtual interface of /sys/class/net (VLANs, bridges,
// bonds...), in directory order. With a filter, only the interface of
// exactly that name.
void for_each_virtual_interface(const char *eth_name_filter,
                                const std::function<void(const char *eth_name, const char *mac_address)> &visit);

// The virtual interfaces as report rows on `out` (standard output when
// null). Always 0.
velm_status get_all_virtual_eth_devices_info(const char *eth_name_filter, FILE *out);
