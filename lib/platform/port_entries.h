#pragma once

#include <vector>

#include "libvelm.h"
#include "lifecycle/options.h"
#include "platform/config_reader.h"
#include "tables/tables.h"

// The port pass over the platform configuration file, after the port scan:
// FUNCTION/NAME/FEATURE entries set the panel name and the feature of the
// ports of the group's slot, FUNCTION/NAME/BUS_ORDER entries the panel name
// of the port on the slot's first or second bus. A feature that disagrees
// with the catalogue's is only flagged, unless `force` (-F). Returns 0,
// VELM_ERR_OPEN_FILE, VELM_ERR_CONF_FILE_FORMAT or VELM_ERR_PARAM_NULL_POINTER.
velm_status velm_check_conf_file(const char *conf_file, bool force, std::vector<eth_device_entry> &ports);
// The same over a file read already (0 or VELM_ERR_CONF_FILE_FORMAT),
// noting in it the entries that reach no port; with `faults` (an audit),
// each faulty entry goes there and is left out.
namespace velm::platform {
velm_status apply_port_entries(PlatformConfig &config, std::vector<eth_device_entry> &ports, const Options &options,
                               audit::Findings *faults);
}
