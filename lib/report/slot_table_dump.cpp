#include "report/system_info.h"
#include "tables/tables.h"
#include "text/messages.h"

void debug_slot_table(const velm::Machine &machine) {
    if (!velm::debug_on()) return;
    using velm::debug_line;
    debug_line("%-20s ", "slot name:");
    debug_line("type ");
    debug_line("root port: ");
    debug_line("port count: ");
    debug_line("vid:  ");
    debug_line("did:  ");
    debug_line("cnt:  ");
    debug_line("model name:  ");
    debug_line("\n");

    for (const smbios_slot_entry &slot : machine.slots) {
        debug_line("%-20s ", slot.slot_name);
        debug_line("%-4d ", slot.type);
        debug_line("%.2x:%.2x.%.2x   ", slot.bus, slot.dev, slot.fun);
        debug_line("0x%.2x        ", slot.match_count);
        uint8_t ids = slot.device_id_number < kMaxSlotDeviceIds ? slot.device_id_number : kMaxSlotDeviceIds;
        for (uint8_t k = 0; k < ids; ++k) {
            // Further device IDs stand under the first one.
            if (k > 0) debug_line("\n %-48s", "");
            debug_line("%.4x  ", slot.vendor_id);
            debug_line("%.4x  ", slot.device_ids[k]);
            debug_line("%-4u  ", slot.device_id_counts[k]);
        }
        debug_line("%-20s", slot.module_model);
        debug_line("\n");
    }
}
