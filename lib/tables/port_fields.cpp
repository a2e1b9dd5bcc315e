/*
 * Reads a port entry and turns its sentinel values and empty names into the marks the output
 * prints. Only take_feature_mismatch writes to the entry; port_feature_word masks the same flag
 * itself, so the two work in either order. Location and slot name are tested apart, so a port
 * without a location can still show its panel name.
 */
#include "tables/port_fields.h"

#include <cstring>

#include "tables/feature_words.h"

bool has_pci_location(const eth_device_entry &port) { return port.fun != kNoPciLocation; }

bool ids_read(uint32_t first, uint32_t second) { return first < kIdNotRead && second < kIdNotRead; }

bool is_bypass_feature(uint8_t code) {
    return code == FEATURE_A_BYPASS || code == FEATURE_L_BYPASS || code == FEATURE_A_BYPASS_I2C;
}

bool take_feature_mismatch(eth_device_entry &port) {
    bool mismatch = (port.feature & kFeatureMismatch) != 0;
    // Only the flag goes: 0x82 becomes 0x02, and a second call returns false.
    port.feature &= static_cast<uint8_t>(~kFeatureMismatch);
    return mismatch;
}

const char *port_feature_word(const eth_device_entry &port) {
    uint8_t code = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
    if (code == FEATURE_NONE) return port.smbios_type == kSmbiosOnboardDevice ? "Need cfg" : "unknown";
    if (code == FEATURE_A_BYPASS && port.bypass_control == 1) return "A_BYPASS-C";
    return feature_word(code);
}

SlotShown shown_slot(const eth_device_entry &port) {
    if (!has_pci_location(port)) return SlotShown::none;
    return port.slot_name[0] != '\0' ? SlotShown::named : SlotShown::unmatched;
}

bool panel_name_shown(const eth_device_entry &port) { return port.slot_name[0] != '\0'; }

const char *mac_address_shown(const char *mac_address) {
    if (mac_address == nullptr || mac_address[0] == '\0') return "N/A";
    size_t length = std::strlen(mac_address);
    // The run of allowed characters must reach the terminator, so one foreign character rejects
    // the whole text.
    if (std::strspn(mac_address, "0123456789abcdefABCDEF:") != length) return "N/A";
    return mac_address;
}

bool is_virtual_function(const eth_device_entry &port) { return port.physfn[0] != '\0'; }

uint32_t physical_port_count(const std::vector<eth_device_entry> &ports) {
    auto count = static_cast<uint32_t>(ports.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Relies on the physical ports coming first: two of them before three virtual functions
        // give 2.
        if (is_virtual_function(ports[i])) return i;
    }
    return count;
}
