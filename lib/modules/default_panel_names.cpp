#include "modules/default_panel_names.h"

#include "modules/catalogue.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

velm_status assign_default_panel_names(std::vector<eth_device_entry> &ports) {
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
        const uint8_t count_down_start = counts_down_from(port.model);
        const bool countdown = count_down_start != 0;
        if (port.slot_name != run_slot) {
            run_slot = port.slot_name;
            position = countdown ? count_down_start : 1;
        }
        velm::text::format_text(port.panel_name, kNameSize, "%x%s", position, kDefaultPanelMark);
        position = static_cast<uint8_t>(countdown ? position - 1 : position + 1);
    }
    return VELM_OK;
}
