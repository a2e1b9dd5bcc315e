#pragma once

// The steps of velm_open that are not a subsystem's own, and what an open
// leaves behind for the operations that follow it.

#include "libvelm.h"
#include "lifecycle/options.h"

// velm_open over the settings `options` instead of the exported ones. While
// an audit opens the library (tables/findings.h), an input file that cannot
// be read is its reader's finding, and the open goes on without the file.
velm_status open_machine(const velm::Options &options);

// The sysfs directories without which nothing can be found.
velm_status check_environment();

// Recounts onboard ports and named system slots at the end of velm_open.
velm_status velm_get_system_info();

// The configuration file (-config) as the last velm_open read and applied
// it; null when it read none.
namespace velm::platform {
class PlatformConfig;
}
const velm::platform::PlatformConfig *velm_open_configuration();
