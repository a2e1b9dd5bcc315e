#pragma once

#include <vector>

#include "libvelm.h"
#include "tables/tables.h"

// What ends a default panel name; the reports mark such names by it.
inline constexpr const char *kDefaultPanelMark = " (*)";

// Default panel names for the ports in a slot that the configuration file
// left unnamed, marked " (*)": an onboard device's port takes the record's
// name, a module's port its position in the module, counted in table order
// in lower-case hexadecimal (downward where the catalogue says the model
// counts down: from 4 on an RXM-Z331). It follows the final model names.
// Returns 0.
velm_status assign_default_panel_names(std::vector<eth_device_entry> &ports);
