#pragma once

#include <vector>

#include "libvelm.h"
#include "tables/findings.h"
#include "tables/tables.h"

// Makes `slots` anew from a slot override file (-smbios_cfg) instead of
// the firmware: records of three key lines, TYPE="9|41", NAME="...",
// BUS:DEV.FUN="bb:dd.f". Returns 0, VELM_ERR_OPEN_FILE,
// VELM_ERR_CONF_FILE_FORMAT or VELM_ERR_PARAM_NULL_POINTER. With `faults`
// (an audit), each faulty record goes there and is left out.
velm_status read_slot_override_file(const char *conf_file, std::vector<smbios_slot_entry> &slots,
                             velm::audit::Findings *faults);
