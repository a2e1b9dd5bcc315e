#pragma once

// morsk.cfg, the file the LAN-bypass control tool reads, written from the
// port table; what could not go into it is returned for the command to say.

#include <cstdint>
#include <vector>

#include "tables/tables.h"

namespace velm::bypass {

struct MorskCfgResult {
    int error = 0;  // the errno when the file could not be replaced, else 0
    // Ports left out for a control byte in their interface name.
    std::vector<uint32_t> unnamed;
    // When an A_BYPASS port that controls its pair got no segment number:
    // every A_BYPASS port without one (ports_without_segment), else empty.
    std::vector<uint32_t> unsegmented;
};

// Replaces morsk.cfg in the working directory with one record per port that
// controls a bypass segment, then "TYPE:PCIE". With `force` (-F) the
// controlling ports without a number get one from 200 on, stored in the
// port table.
MorskCfgResult write_morsk_cfg(std::vector<eth_device_entry> &ports, bool force);

// The A_BYPASS ports (the exact code) that hold no segment number, in table order.
std::vector<uint32_t> ports_without_segment(const std::vector<eth_device_entry> &ports);

}  // namespace velm::bypass
