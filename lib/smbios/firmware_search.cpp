// The SMBIOS search as velm_open runs it, and the tidying of the slot names
// it found.

#include "smbios/firmware_search.h"

#include "lifecycle/messages.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/trim.h"

velm_status Search_SMBIOS_entry_point(const char *entry_point_file, const char *table_file) {
    velm_status rc;
    if (g_diag != 0) {
        velm::debug_line("diag\n");
        rc = Search_SMBIOS_entry_point_sysfs_diag(entry_point_file, table_file);
    } else if (g_dmi_dump != 0) {
        velm::debug_line("dmi dump\n");
        rc = Search_SMBIOS_dmi_dump(g_dmi_dump_file);
    } else {
        velm::debug_line("mem\n");
        rc = Search_SMBIOS_entry_point_mem();
        if (rc != VELM_OK) {
            if (SysfsTables sysfs = open_SMBIOS_sysfs()) {
                velm::debug_line("sysfs\n");
                rc = Search_SMBIOS_entry_point_sysfs(sysfs);
            }
        }
    }
    // After a failed walk its entries stay as they were recorded, untidied.
    if (rc != VELM_OK) return rc;

    uint32_t count = velm_system_environment_info.eth_smbios_t9_t41_number;
    velm::debug_line("velm_system_environment_info.eth_smbios_t9_t41_number %u\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[i];
        str_eliminate_header_space(slot.slot_name);
        str_eliminate_end_space(slot.slot_name);
        velm::text::copy_text(slot.source_slot_name, slot.slot_name);
        velm::debug_line("%s\n", slot.slot_name);
        velm::debug_line("bus %x dev %x fun %x\n", slot.bus, slot.dev, slot.fun);
    }
    return VELM_OK;
}
