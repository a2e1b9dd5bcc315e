#pragma once

#include "libvelm.h"
#include "tables/findings.h"

namespace velm::audit {

// Opens the library like velm_open. Where velm_open fails on an input file
// named on the command line (slot override file, configuration file,
// module-name file), the failure is an error finding (the message velm_open
// printed) and the library is opened again without that file. Returns
// velm_open's code when it fails for any other reason: the machine cannot
// be read. The option settings are as they were given afterwards.
velm_status open_for_audit(Findings &findings);

}  // namespace velm::audit
