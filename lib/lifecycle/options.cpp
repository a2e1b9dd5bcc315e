// Option settings, set by the command and read by the library.

#include "libvelm.h"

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
int32_t g_naming_scheme = 1;
