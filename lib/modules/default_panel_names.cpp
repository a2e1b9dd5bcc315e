#include "modules/default_panel_names.h"

#include <string>

#include "modules/catalogue.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/fixed_text.h"

velm_status assign_default_panel_names(std::vector<eth_device_entry> &ports) {
    std::string run_slot;
    uint8_t position = 1;
    for (eth_device_entry &port : ports) {
        if (port.slot_name[0] == '\0' || port.panel_name[0] != '\0') continue;
        if (port.smbios_type == kSmbiosOnboardDevice) {
            // A name too long for the mark keeps the whole name rather than half a mark.
            std::string marked = port.slot_name;
            marked += kDefaultPanelMark;
            if (!velm::text::copy_text(port.panel_name, marked)) {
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
        char numbered[16];
        velm::text::FixedText(numbered).hex(position, 1).add(kDefaultPanelMark);
        port.panel_name = numbered;
        position = static_cast<uint8_t>(countdown ? position - 1 : position + 1);
    }
    return VELM_OK;
}
