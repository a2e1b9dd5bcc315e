// The SMBIOS search as velm_open runs it, and the tidying of the slot names
// it found.

#include "smbios/firmware_search.h"

#include <string>

#include "smbios/search_failures.h"
#include "sys/file_failure.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"
#include "text/trim.h"

velm_status search_slot_records(const velm::Options &options, std::vector<smbios_slot_entry> &slots) {
    slots.clear();
    velm::smbios::forget_search_failures();
    velm_status rc;
    size_t mark = velm::smbios::open_failures_noted();
    if (options.diag) {
        velm::debug_line("diag\n");
        rc = search_diag_files(options.entry_point_file.c_str(), options.dmi_file.c_str(), slots);
        // The two files are the user's: one that does not open is said like any other.
        std::string path;
        if (int error = velm::smbios::open_failure_since(mark, &path)) velm::sys::note_file_failure(path, error);
    } else if (options.dmi_dump) {
        velm::debug_line("dmi dump\n");
        rc = search_dmi_dump(options.dmi_dump_file.c_str(), slots);
        // The dump is the user's file too.
        std::string path;
        if (int error = velm::smbios::open_failure_since(mark, &path)) velm::sys::note_file_failure(path, error);
    } else {
        velm::debug_line("mem\n");
        rc = search_memory(slots);
        if (rc != VELM_OK) {
            velm::smbios::note_source_failed(mark, "/dev/mem", rc);
            mark = velm::smbios::open_failures_noted();
            if (SysfsTables sysfs = open_sysfs_tables()) {
                velm::debug_line("sysfs\n");
                rc = search_sysfs_tables(sysfs, slots);
            }
            if (rc != VELM_OK) velm::smbios::note_source_failed(mark, "/sys/firmware/dmi/tables", rc);
        }
        // Nothing to say when a later source served, or a walk cut short by a
        // bad structure kept the records before it.
        if (rc == VELM_OK || !slots.empty()) {
            velm::smbios::forget_search_failures();
        }
    }
    // After a failed walk its entries stay as they were recorded, untidied.
    if (rc != VELM_OK) return rc;

    velm::debug_line("velm_system_environment_info.eth_smbios_t9_t41_number %zu\n", slots.size());
    for (smbios_slot_entry &slot : slots) {
        str_eliminate_header_space(slot.slot_name);
        str_eliminate_end_space(slot.slot_name);
        slot.source_slot_name = slot.slot_name;
        velm::debug_line("%s\n", slot.slot_name);
        velm::debug_line("bus %x dev %x fun %x\n", slot.bus, slot.dev, slot.fun);
    }
    return VELM_OK;
}
