#pragma once

// The steps of velm_open that are not a subsystem's own, and what an open
// leaves behind for the operations that follow it.

#include "libvelm.h"
#include "lifecycle/options.h"
#include "tables/machine.h"

// velm_open over the settings `options` instead of the exported ones. For
// an audit, no fault of an input file fails the open: the readers put each
// into the machine's input_findings and leave out what it concerns, a file
// that cannot be read at all with it.
velm_status open_machine(const velm::Options &options, bool audit);

// The sysfs directories without which nothing can be found.
velm_status check_environment();

// The onboard ports and named system slots of `machine`, counted at the end
// of velm_open.
system_environment_info velm_get_system_info(const velm::Machine &machine);

// The configuration file (-config) as the last velm_open read and applied
// it; null when it read none.
namespace velm::platform {
class PlatformConfig;
}
const velm::platform::PlatformConfig *velm_open_configuration();
