#pragma once

// The built-in module catalogue: a row per pair of PCI subsystem IDs that a
// module or LAN design carries, with the feature of its ports and what its
// model's ports do unlike others'. velm_get_model_name (libvelm.h) names a
// pair by it; every other reader reads the rows too.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "libvelm.h"
#include "modules/module_vendor.h"

// What a model's ports do unlike other modules'; every row of one model
// carries the same.
struct ModelTraits {
    // Its ports are numbered downward from this number on its panel; 0 for
    // the usual numbering, upward from 1.
    uint8_t count_down_start = 0;
    // A hybrid module: the ports of this PCI device ID are another
    // controller's, without the module's feature (N/A); 0 for none.
    uint32_t hybrid_na_device = 0;

    constexpr bool operator==(const ModelTraits &) const = default;
};

struct CatalogueRow {
    uint32_t subsystem_vendor_id;
    uint32_t subsystem_device_id;
    uint8_t feature;
    const char *model;
    ModelTraits traits = {};
};

// The rows in catalogue order, the order -support lists them in. A pair
// names one model and feature.
std::span<const CatalogueRow> catalogue_rows();

// The model name of a pair of subsystem IDs (velm_get_model_name's
// answer), or empty.
const char *catalogue_model_name(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id);

// The feature of the catalogue row that carries the pair. False, and
// `feature` untouched, when no row does.
bool catalogue_feature(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id, uint8_t &feature);

// The traits by a port's model, which is the whole name: a joined name
// ("RXM-Z313/Z331") or one the catalogue does not hold has none.
// The number the model's ports count down from on its panel (4 on an
// RXM-Z331); 0 for a model numbered upward from 1.
uint8_t counts_down_from(std::string_view model);
// The PCI device ID whose ports on this hybrid module have feature N/A
// (0x1522 on an RXM-Z305 or RXM-Z318); none for any other model.
std::optional<uint32_t> hybrid_device_id(std::string_view model);

// The listing of -support, from the rows; velm_print_supported_RXM prints it
// for an open library.
void print_catalogue_listing();
