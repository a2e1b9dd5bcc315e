#pragma once

// The built-in module catalogue: device_mapping_init fills DEVICE_MAPPING,
// velm_get_model_name (both in libvelm.h) names a pair of subsystem IDs.

#include <cstdint>

#include "libvelm.h"
#include "modules/module_vendor.h"

// The feature of the first catalogue row that carries the pair. False, and
// `feature` untouched, when no row does.
// The model name of a pair of subsystem IDs (velm_get_model_name's
// answer), or empty.
const char *catalogue_model_name(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id);

bool catalogue_feature(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id, uint8_t &feature);

// The listing of -support for the catalogue as DEVICE_MAPPING holds it now
// (device_mapping_init builds it); velm_print_supported_RXM prints it for an
// open library.
void print_catalogue_listing();
