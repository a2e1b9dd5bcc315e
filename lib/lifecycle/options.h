#pragma once

// The option settings of one open, copied from the exported g_* variables
// once, when velm_open starts: every pass and every operation after it reads
// this copy, never the variables, so a program that changes a variable
// between an open and an operation changes nothing of that open. The names
// are the variables' own without the g_; the file names hold what the
// 256-byte buffers held, the flags are on for any value but 0.

#include <cstdint>
#include <string>

namespace velm {

struct Options {
    bool config_flag = false;  // -config
    std::string config_file_name;
    bool legacy_flag = false;  // -legacy
    bool force_flag = false;   // -F
    bool RXM_name_flag = false;  // -legacy's module-name file
    std::string RXM_name_file_name;
    bool smbios_flag = false;  // -smbios_cfg: the slot override file
    std::string smbios_file_name;
    bool sort_slotname = false;
    bool vm_bypass = false;  // -vm: no firmware slot records
    bool diag = false;       // -diag: entry point and table from two files
    std::string entry_point_file;
    std::string dmi_file;
    bool dmi_dump = false;  // -dmi_dump: both from one file
    std::string dmi_dump_file;
    bool novlan = false;
    // The naming rules the names follow (1: the first and current ones).
    int32_t naming_scheme = 1;
};

// The exported settings as they stand now.
Options options_from_settings();

}  // namespace velm
