// Option settings, set by the command and copied by velm_open.

#include "lifecycle/options.h"

#include "libvelm.h"
#include "text/field_text.h"

int32_t g_config_flag = 0;
char g_config_file_name[VELM_FILE_NAME_SIZE] = "";
int32_t g_legacy_flag = 0;
int32_t g_force_flag = 0;
int32_t g_RXM_name_flag = 0;
char g_RXM_name_file_name[VELM_FILE_NAME_SIZE] = "";
int32_t g_smbios_flag = 0;
char g_smbios_file_name[VELM_FILE_NAME_SIZE] = "";
int32_t g_sort_slotname = 0;
int32_t g_vm_bypass = 0;
int32_t g_diag = 0;
char g_entry_point_file[VELM_FILE_NAME_SIZE] = "";
char g_dmi_file[VELM_FILE_NAME_SIZE] = "";
int32_t g_dmi_dump = 0;
char g_dmi_dump_file[VELM_FILE_NAME_SIZE] = "";
int32_t g_novlan = 0;

velm::Options velm::options_from_settings() {
    // A program may fill a buffer to its last byte: never read past it.
    using velm::text::field_text;
    Options options;
    options.config_flag = g_config_flag != 0;
    options.config_file_name = field_text(g_config_file_name);
    options.legacy_flag = g_legacy_flag != 0;
    options.force_flag = g_force_flag != 0;
    options.RXM_name_flag = g_RXM_name_flag != 0;
    options.RXM_name_file_name = field_text(g_RXM_name_file_name);
    options.smbios_flag = g_smbios_flag != 0;
    options.smbios_file_name = field_text(g_smbios_file_name);
    options.sort_slotname = g_sort_slotname != 0;
    options.vm_bypass = g_vm_bypass != 0;
    options.diag = g_diag != 0;
    options.entry_point_file = field_text(g_entry_point_file);
    options.dmi_file = field_text(g_dmi_file);
    options.dmi_dump = g_dmi_dump != 0;
    options.dmi_dump_file = field_text(g_dmi_dump_file);
    options.novlan = g_novlan != 0;
    return options;
}
