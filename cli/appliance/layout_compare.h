#pragma once

// Compares a unit's hardware layout with its reference's, in the front
// panel's terms: for each slot record (by designation) the module, its
// port count and feature; for each of its ports the panel name and bypass
// segment; and the ports in no slot, by count. MAC addresses, interface
// names, serial numbers, the ports' order and virtual interfaces are left
// out: they differ between units of one build.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/appliance/unit_layout.h"

namespace velm::appliance {

struct Difference {
    std::string place;  // "Slot 3", "LAN5", "Ports in no slot"
    // "module", "missing", "extra", "panel_name", "segment", "ports_in_no_slot"
    std::string kind;
    std::optional<std::string> reference;  // what each side has; null for nothing
    std::optional<std::string> unit;
    std::string line;  // the line -verify prints
};

struct Verdict {
    std::vector<Difference> differences;
    size_t slot_records = 0;  // the designations compared
    size_t ports = 0;         // the reference's ports compared
};

Verdict compare_layouts(const UnitLayout &reference, const UnitLayout &unit);

}  // namespace velm::appliance
