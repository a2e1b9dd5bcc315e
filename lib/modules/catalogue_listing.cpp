// -support: the module catalogue, one row per entry.

#include "lifecycle/lifecycle.h"
#include "modules/catalogue.h"
#include "tables/feature_words.h"
#include "tables/tables.h"
#include "text/messages.h"

#include <cstdio>

void print_catalogue_listing() {
    std::printf("%-18s ", "model");
    std::printf("%-15s", "feature");
    std::printf("%-9s  ", "svid sdid index");
    std::printf("\n");
    for (uint32_t i = 0; i < Orvane_sub_id_number && i < MAXIMUM_DEVICE_MAPPING_NUMBER; ++i) {
        const device_mapping_entry &row = DEVICE_MAPPING[i];
        std::printf("%-18s ", velm_get_model_name(row.subsystem_vendor_id, row.subsystem_device_id));
        std::printf("%-15s", feature_word(row.feature));
        std::printf("%.4x %.4x %d\n", row.subsystem_vendor_id, row.subsystem_device_id, static_cast<int>(i));
    }
    velm::debug_line("Total: %d\n", static_cast<int>(Orvane_sub_id_number));
    velm::debug_line("MAXIMUM_DEVICE_MAPPING_NUMBER: %d\n", MAXIMUM_DEVICE_MAPPING_NUMBER);
}

// The catalogue as the scan of this open has just built it.
extern "C" velm_status velm_print_supported_RXM(void) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    print_catalogue_listing();
    return VELM_OK;
}
