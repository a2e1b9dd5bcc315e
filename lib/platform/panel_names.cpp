#include "platform/panel_names.h"

#include <cstring>

#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

// This module's ports run the other way round on its panel.
constexpr const char *kCountdownModel = "RXM-Z331";
constexpr uint8_t kCountdownStart = 4;

}  // namespace

velm_status velm_assign_final_panel_name(std::vector<eth_device_entry> &ports) {
    std::string run_slot;
    uint8_t position = 1;
    for (eth_device_entry &port : ports) {
        if (port.slot_name[0] == '\0' || port.panel_name[0] != '\0') continue;
        if (port.smbios_type == kSmbiosOnboardDevice) {
            // A name too long for the mark keeps the whole name rather than half a mark.
            if (!velm::text::format_text(port.panel_name, kNameSize, "%s%s", port.slot_name.c_str(),
                                         kDefaultPanelMark)) {
                velm::text::copy_text(port.panel_name, port.slot_name);
            }
            continue;
        }
        bool countdown = port.model == kCountdownModel;
        if (port.slot_name != run_slot) {
            run_slot = port.slot_name;
            position = countdown ? kCountdownStart : 1;
        }
        velm::text::format_text(port.panel_name, kNameSize, "%x%s", position, kDefaultPanelMark);
        position = static_cast<uint8_t>(countdown ? position - 1 : position + 1);
    }
    return VELM_OK;
}
