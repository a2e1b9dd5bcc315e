#pragma once

#include <vector>

#include "libvelm.h"
#include "platform/config_reader.h"
#include "tables/tables.h"

// The slot pass over the platform configuration file, before the port scan:
// CHANGE_NAME entries rename the group's slot, PCIe_SW_DEV/RXM_SLOT entries
// replace a slot that holds a PCIe switch by one type-9 slot per downstream
// port of the switch, so the scan can match the ports behind it. Returns 0,
// VELM_ERR_OPEN_FILE, VELM_ERR_CONF_FILE_FORMAT or VELM_ERR_PARAM_NULL_POINTER.
velm_status velm_check_conf_file_SW(const char *conf_file, std::vector<smbios_slot_entry> &slots);
// The same over a file read already (0 or VELM_ERR_CONF_FILE_FORMAT); with
// `faults` (an audit), each fault goes there and what it concerns is left
// out, and the groups no slot carries the SLOT_NAME of are left out of the
// port pass too.
namespace velm::platform {
velm_status apply_slot_entries(PlatformConfig &config, std::vector<smbios_slot_entry> &slots, audit::Findings *faults);
}
