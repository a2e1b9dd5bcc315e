#pragma once

// A unit's hardware layout as its -json document gives it: what -verify
// compares between a reference unit and this one. Both sides come from a
// velm document, this unit's written into memory by the library as -json
// writes it, so that both are read by the same rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::appliance {

struct LayoutPort {
    std::string eth_name;  // for no comparison; -verify ignores interface names
    std::optional<std::string> pci_address;
    std::optional<std::string> slot_name;
    std::optional<std::string> panel_name;  // without the default mark
    std::string feature;
    std::optional<uint32_t> seg;
    std::optional<std::string> model;
    bool usb = false;
};

struct LayoutSlot {
    std::string designation;
    std::optional<std::string> module_model;
};

struct UnitLayout {
    std::vector<LayoutPort> ports;
    std::vector<LayoutSlot> slots;  // the system slots, empty ones included
};

// The schema_version that velm's documents carry and this command reads.
inline constexpr uint32_t kDocumentSchemaVersion = 1;

struct LayoutRead {
    bool ok = false;
    // Why `text` is no velm document of a known schema_version
    // ("not JSON: Missing a comma ... at byte 12"); empty when ok.
    std::string error;
    UnitLayout layout;
};

// Reads the layout out of a -json document.
LayoutRead read_unit_layout(std::string_view text);

// This machine's -json document, from the open library; false when the
// library could not write it.
bool this_unit_document(std::string &text);

}  // namespace velm::appliance
