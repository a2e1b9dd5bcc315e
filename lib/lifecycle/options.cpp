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
// A number, not a switch, so it stays out of kFlags and is copied with its value intact.
int32_t g_naming_scheme = 1;

namespace {

using velm::Options;

// Holds addresses, not values: the table is constant, yet each call of options_from_settings sees
// what the variables hold at that moment.
struct FlagSetting {
    const int32_t *setting;
    bool Options::*option;
};
// A pointer to the whole array keeps the buffer's size in the type, which gives the copy its
// limit.
struct FileSetting {
    const char (*setting)[VELM_FILE_NAME_SIZE];
    std::string Options::*option;
};

// A new flag needs a variable, a member of Options and a row here; without the row the member
// keeps its default of false.
const FlagSetting kFlags[] = {
    {&g_config_flag, &Options::config_flag},   {&g_legacy_flag, &Options::legacy_flag},
    {&g_force_flag, &Options::force_flag},     {&g_RXM_name_flag, &Options::RXM_name_flag},
    {&g_smbios_flag, &Options::smbios_flag},   {&g_sort_slotname, &Options::sort_slotname},
    {&g_vm_bypass, &Options::vm_bypass},       {&g_diag, &Options::diag},
    {&g_dmi_dump, &Options::dmi_dump},         {&g_novlan, &Options::novlan},
};
const FileSetting kFiles[] = {
    {&g_config_file_name, &Options::config_file_name}, {&g_RXM_name_file_name, &Options::RXM_name_file_name},
    {&g_smbios_file_name, &Options::smbios_file_name}, {&g_entry_point_file, &Options::entry_point_file},
    {&g_dmi_file, &Options::dmi_file},                 {&g_dmi_dump_file, &Options::dmi_dump_file},
};

}  // namespace

// Any value but 0 turns a flag on, so a setting of 2 or -1 gives true. The result shares no
// storage with the variables.
velm::Options velm::options_from_settings() {
    Options options;
    for (const FlagSetting &flag : kFlags) options.*flag.option = *flag.setting != 0;
    // A program may fill a buffer to its last byte: never read past it.
    for (const FileSetting &file : kFiles) options.*file.option = velm::text::field_text(*file.setting);
    options.naming_scheme = g_naming_scheme;
    return options;
}
