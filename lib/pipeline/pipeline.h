#pragma once

// The steps of velm_open that are not a subsystem's own, and what an open
// leaves behind for the operations that follow it.

#include "libvelm.h"
#include "lifecycle/options.h"

// velm_open over the settings `options` instead of the exported ones.
velm_status open_machine(const velm::Options &options);

// The sysfs directories without which nothing can be found.
velm_status check_environment();

// Recounts onboard ports and named system slots at the end of velm_open.
velm_status velm_get_system_info();

// The input file named on the command line whose reading made the last
// velm_open fail; none when it succeeded or failed for another reason.
enum class OpenInput { none, slot_override_file, config_file, module_name_file };
OpenInput velm_open_failed_input();

// The configuration file (-config) as the last velm_open read and applied
// it; null when it read none.
namespace velm::platform {
class PlatformConfig;
}
const velm::platform::PlatformConfig *velm_open_configuration();
