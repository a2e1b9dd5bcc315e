#pragma once

// Two hooks in the layer every machine path goes through, for running velm
// over a copy of a machine. A read observer, while one is set, is told what
// the library reads of the machine: every machine path it resolves, the
// entries of every directory it lists (in the order listed), and an SMBIOS
// table it took from physical memory instead of a file. A listing order,
// while one is set, makes a directory yield its entries in the order they
// were listed on the machine the copy came from: a file system lists in an
// order of its own, and a few answers (the order of the virtual interfaces,
// the first matching adapter) follow the listing.
//
// Neither is set by the library itself; unset, each costs one test of a
// pointer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::sys {

class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // `path` as machine_path was given it ("/sys/class/net/eth0/address"),
    // whether or not anything is there.
    virtual void resolved(std::string_view path) = 0;
    // One entry of the directory opened at `directory` (the path opened,
    // the system root in front), as readdir gave it.
    virtual void listed(std::string_view directory, std::string_view name) = 0;
    // An entry point found at `entry_address` in physical memory and the
    // `table_size` bytes of the structure table it names, once walked;
    // `walked_whole` false when the walk found the table abnormal (what it
    // walked until then counts all the same).
    virtual void smbios_from_memory(uint64_t entry_address, const uint8_t *entry, size_t entry_size,
                                    uint64_t table_address, const uint8_t *table, size_t table_size,
                                    bool walked_whole) = 0;
};

// The observer, or null; set_read_observer(nullptr) ends the observing.
ReadObserver *read_observer();
void set_read_observer(ReadObserver *observer);

class ListingOrder {
public:
    virtual ~ListingOrder() = default;
    // The names of the directory opened at `directory` (the path opened,
    // the system root in front) in the order to yield them, or null to
    // keep the file system's order.
    virtual const std::vector<std::string> *order_of(std::string_view directory) const = 0;
};

const ListingOrder *listing_order();
void set_listing_order(const ListingOrder *order);

}  // namespace velm::sys
