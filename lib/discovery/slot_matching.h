#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "discovery/pci_config.h"
#include "tables/machine.h"
#include "tables/tables.h"

// The location patterns of the slot table, built once per scan. A port's
// slot is the first entry, in table order, whose pattern for the highest
// level that finds any occurs in the pass's part of the port's device path:
// pass 0 (levels 3 to 1) looks at the last 8 characters, pass 1 (levels 6
// to 1) at the first 100. Rather than formatting every entry's pattern at
// every level for every port, the index reads the location texts that occur
// in the path and looks them up.
class SlotLocationIndex {
public:
    struct Match {
        int32_t slot = -1;  // the entry's index, -1 for none
        int level = 0;
    };

    // Indexes the entries of `slots`, which must keep their locations while
    // the index is used. Entries without a location are left out.
    explicit SlotLocationIndex(const std::vector<smbios_slot_entry> &slots);
    SlotLocationIndex(const SlotLocationIndex &) = delete;
    SlotLocationIndex &operator=(const SlotLocationIndex &) = delete;

    // The first match of pass 0 or pass 1 for a port with this device path.
    // Entries of a segment other than 0 are passed over for a port in
    // segment 0, whose path shows the same bus, device and function.
    Match find(int pass, std::string_view device_path) const;

    // Whether the PCI function a device path ends in lies in segment 0;
    // false for a path without a PCI function.
    static bool in_segment_0(std::string_view device_path);

    // The device path up to the last PCI function in it: the path itself
    // for a PCI function, its function's for a device below one.
    static std::string_view function_path(std::string_view device_path);

    // What a pass looks in: its part of the device path.
    static std::string_view haystack(int pass, std::string_view device_path);

private:
    // One pattern set: for each entry its location key (bus, device and
    // function, 12 bits each) shifted above its index, in ascending order,
    // so the first of equal keys belongs to the entry that comes first.
    struct PatternSet {
        std::vector<uint64_t> entries;
        // The first entry with the key, passing over those `skip` marks (or none).
        int32_t first_slot(uint64_t key, const std::vector<bool> *skip) const;
    };

    // Six sets serve the nine levels: bus, device and function; the same
    // with function + 1; bus and device; device + 1; bus; bus + 1.
    PatternSet sets_[6];
    std::vector<bool> other_segment_;
};

// Finds the slot entry that port `index` sits in by looking for the slot's
// location text in the port's device path, and keeps the slot's statistics
// of matched ports. Returns the last answer of identify_rxm_z338 for the port.
// The scan passes the index of the current slot table and the subsystem IDs
// read so far; without them, the call makes its own.
int32_t match_port_to_slot(velm::Machine &machine, uint32_t index, const SlotLocationIndex &slots,
                           PciSubsystemIds &subsystem_ids);
int32_t match_port_to_slot(velm::Machine &machine, uint32_t index);
