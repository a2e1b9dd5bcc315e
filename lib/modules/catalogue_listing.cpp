// -support: the module catalogue, one row per entry.

#include "lifecycle/lifecycle.h"
#include "modules/catalogue.h"
#include "tables/feature_words.h"
#include "text/messages.h"

#include <cstdio>

namespace {

// The room the catalogue's table once had; the debug trace still says it.
constexpr int kTracedCapacity = 150;

}  // namespace

void print_catalogue_listing() {
    std::span<const CatalogueRow> rows = catalogue_rows();
    std::printf("%-18s ", "model");
    std::printf("%-15s", "feature");
    std::printf("%-9s  ", "svid sdid index");
    std::printf("\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const CatalogueRow &row = rows[i];
        std::printf("%-18s ", row.model);
        std::printf("%-15s", feature_word(row.feature));
        std::printf("%.4x %.4x %d\n", row.subsystem_vendor_id, row.subsystem_device_id, static_cast<int>(i));
    }
    velm::debug_line("Total: %d\n", static_cast<int>(rows.size()));
    velm::debug_line("MAXIMUM_DEVICE_MAPPING_NUMBER: %d\n", kTracedCapacity);
}

// The catalogue is built in; the open is asked for as it always was.
extern "C" velm_status velm_print_supported_RXM(void) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    print_catalogue_listing();
    return VELM_OK;
}
