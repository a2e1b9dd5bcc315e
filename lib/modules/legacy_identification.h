#pragma once

#include <cstdint>

#include "tables/machine.h"

// The candidate model of a slot whose modules carry no usable subsystem IDs,
// from the controllers' vendor, the slot's distinct device IDs and the
// number of ports of each. Returns the rule's name (empty when no rule fits)
// and stores the rule's feature code, or 0.
const char *velm_get_model_name_func_for_legacy(uint32_t vendor_id, const uint32_t *device_ids, const uint32_t *counts,
                                                uint8_t *feature);

// -legacy: names every system slot by the rule table and gives the slot's
// name and feature to its ports that the catalogue could not name. Always 0.
int velm_handle_legacy_RXM(velm::Machine &machine);
