#pragma once

#include <cstdio>

#include "libvelm.h"

// Lists the virtual interfaces of /sys/class/net (VLANs, bridges, bonds...),
// in directory order, one report row each, on `out` (standard output when
// null). With a filter, only the interface of exactly that name. Always 0.
velm_status get_all_virtual_eth_devices_info(const char *eth_name_filter, FILE *out);
