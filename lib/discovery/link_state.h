#pragma once

// An interface's link as sysfs shows it: operstate, carrier, speed and
// duplex below /sys/class/net/<name>. The kernel fails the read of carrier,
// speed and duplex with EINVAL while the interface is down, and some
// drivers report an unknown speed as -1 or a duplex as "unknown": each of
// those is an absent value, never an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/tables.h"

namespace velm::discovery {

struct LinkState {
    std::optional<std::string> operstate;  // "up", "down", "unknown", "dormant", ...
    std::optional<bool> carrier;
    std::optional<uint32_t> speed_mbps;
    std::optional<std::string> duplex;  // "full" or "half"

    bool operator==(const LinkState &) const = default;
};

// Reads the four files of `eth_name`; a file that cannot be read leaves its
// value absent. A name that cannot be an interface's ("", ".", "..", one
// holding '/') reads as all absent.
LinkState read_link_state(std::string_view eth_name);
// The same files of a port of the table, by its interface's directory where
// the scan found the device path walkable (one walk of the path for all
// four).
LinkState read_link_state(const eth_device_entry &port);

// The interface's index from its ifindex file; absent when unreadable.
std::optional<int> read_ifindex(std::string_view eth_name);

}  // namespace velm::discovery
