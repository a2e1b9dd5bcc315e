#pragma once

#include "libvelm.h"
#include <vector>

#include "tables/findings.h"
#include "tables/tables.h"

// -sys_RXM_cfg: the modules really fitted, one "NAME FEATURE" line each.
// Every type-9 port whose candidate list names a listed module collects it
// and takes its feature. 0 (also without a path), VELM_ERR_OPEN_FILE or
// VELM_ERR_CONF_FILE_FORMAT. With `faults` (an audit), each faulty line goes
// there and is left out.
velm_status velm_check_RXM_name_file(const char *path, std::vector<eth_device_entry> &ports,
                                     velm::audit::Findings *faults);
