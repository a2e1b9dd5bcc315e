#include "modules/catalogue.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

// The one pair that another vendor's controller carries on our module.
constexpr uint32_t kForeignModuleVendor = 0x15B3;
// The same device number also has a row under MODULE_VENDOR_ID, so only the vendor tells the two
// pairs apart. Both are named RXM-Z336.
constexpr uint32_t kForeignModuleDevice = 0x2015;
// Used by the row below and by the shortcut in velm_get_model_name, so the two cannot drift apart.
constexpr const char *kForeignModuleName = "RXM-Z336";

constexpr uint32_t kOwn = MODULE_VENDOR_ID;

// This module's ports run the other way round on its panel: 4, 3, 2, 1.
constexpr ModelTraits kCountsDownFrom4 = {.count_down_start = 4};
// Only one of the two controllers on these modules has the bypass; the
// other's ports (device 0x1522) are N/A.
constexpr ModelTraits kHybridOn1522 = {.hybrid_na_device = 0x1522};

// In catalogue order; one model often owns several rows, one per feature
// variant of the module.
constexpr CatalogueRow kRows[] = {
    {kOwn, 0x0038, FEATURE_L_BYPASS, "RXM-Z301"},
    {kOwn, 0x0037, FEATURE_NA, "RXM-Z302"},
    {kOwn, 0x2042, FEATURE_L_BYPASS, "RXM-Z303"},
    {kOwn, 0x2043, FEATURE_NA, "RXM-Z304"},
    {kOwn, 0x2044, FEATURE_L_BYPASS, "RXM-Z305", kHybridOn1522},
    {kOwn, 0x2045, FEATURE_L_BYPASS, "RXM-Z306"},
    {kOwn, 0x2046, FEATURE_NA, "RXM-Z307"},
    {kOwn, 0x002A, FEATURE_A_BYPASS, "RXM-Z308"},
    {kOwn, 0x002B, FEATURE_A_BYPASS, "RXM-Z308"},
    {kOwn, 0x0035, FEATURE_A_BYPASS, "RXM-Z309"},
    {kOwn, 0x0036, FEATURE_NA, "RXM-Z309"},
    {kOwn, 0x201F, FEATURE_A_BYPASS, "RXM-Z310"},
    {kOwn, 0x203F, FEATURE_L_BYPASS, "RXM-Z310"},
    {kOwn, 0x203A, FEATURE_NA, "RXM-Z310"},
    {kOwn, 0x0034, FEATURE_L_BYPASS, "RXM-Z313"},
    {kOwn, 0x2041, FEATURE_NA, "RXM-Z314"},
    {kOwn, 0x2040, FEATURE_NA, "RXM-Z315"},
    {kOwn, 0x0032, FEATURE_A_BYPASS, "RXM-Z316"},
    {kOwn, 0x0033, FEATURE_NA, "RXM-Z316"},
    {kOwn, 0x201A, FEATURE_A_BYPASS, "RXM-Z317"},
    {kOwn, 0x203D, FEATURE_L_BYPASS, "RXM-Z317"},
    {kOwn, 0x201D, FEATURE_NA, "RXM-Z317"},
    {kOwn, 0x204B, FEATURE_A_BYPASS, "RXM-Z317"},
    {kOwn, 0x204C, FEATURE_L_BYPASS, "RXM-Z317"},
    {kOwn, 0x204D, FEATURE_NA, "RXM-Z317"},
    {kOwn, 0x201B, FEATURE_A_BYPASS, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x203E, FEATURE_L_BYPASS, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x201E, FEATURE_NA, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x204E, FEATURE_A_BYPASS, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x204F, FEATURE_L_BYPASS, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x2050, FEATURE_NA, "RXM-Z318", kHybridOn1522},
    {kOwn, 0x201C, FEATURE_NA, "RXM-Z319"},
    {kOwn, 0x2051, FEATURE_NA, "RXM-Z319"},
    {kOwn, 0x2017, FEATURE_NA, "RXM-Z321"},
    {kOwn, 0x0031, FEATURE_NA, "RXM-Z322"},
    {kOwn, 0x0028, FEATURE_A_BYPASS, "RXM-Z323"},
    {kOwn, 0x0029, FEATURE_A_BYPASS, "RXM-Z323"},
    {kOwn, 0x200C, FEATURE_NA, "RXM-Z324"},
    {kOwn, 0x200D, FEATURE_A_BYPASS, "RXM-Z325"},
    {kOwn, 0x2019, FEATURE_NA, "RXM-Z326"},
    {kOwn, 0x205A, FEATURE_NA, "RXM-Z327QR"},
    {kOwn, 0x2018, FEATURE_NA, "RXM-Z329"},
    {kOwn, 0x0030, FEATURE_NA, "RXM-Z330"},
    {kOwn, 0x002F, FEATURE_NA, "RXM-Z331", kCountsDownFrom4},
    {kOwn, 0x002E, FEATURE_NA, "RXM-Z332"},
    {kOwn, 0x2058, FEATURE_NA, "RXM-Z332"},
    {kOwn, 0x0027, FEATURE_A_BYPASS, "RXM-Z333"},
    {kOwn, 0x0026, FEATURE_A_BYPASS, "RXM-Z333"},
    {kOwn, 0x2013, FEATURE_A_BYPASS, "RXM-Z334"},
    {kOwn, 0x2056, FEATURE_A_BYPASS, "RXM-Z334"},
    {kOwn, 0x2014, FEATURE_NA, "RXM-Z335"},
    {kForeignModuleVendor, kForeignModuleDevice, FEATURE_NA, kForeignModuleName},
    {kOwn, 0x2015, FEATURE_NA, "RXM-Z336"},
    {kOwn, 0x2048, FEATURE_NA, "RXM-Z337"},
    {kOwn, 0x2016, FEATURE_POE, "RXM-Y41"},
    {kOwn, 0x2047, FEATURE_POE, "RXM-Y42"},
    {kOwn, 0x204A, FEATURE_NA, "RXM-Z338"},
    {kOwn, 0x205D, FEATURE_A_BYPASS_I2C, "RXM-Z311"},
    {kOwn, 0x205E, FEATURE_NA, "RXM-Z312"},
    {kOwn, 0x205F, FEATURE_NA, "RXM-Z328"},
    {kOwn, 0x2061, FEATURE_A_BYPASS_I2C, "RXM-Z320"},
    {kOwn, 0x2065, FEATURE_NA, "RXM-Z320"},
    {kOwn, 0x205B, FEATURE_NA, "HBCX-Z361KM"},
    {kOwn, 0x0011, FEATURE_A_BYPASS, "HBCX-Z362KP"},
    {kOwn, 0x3008, FEATURE_A_BYPASS, "HBCX-Z363KP"},
    {kOwn, 0x3009, FEATURE_NA, "HBCX-Z366KM"},
    {kOwn, 0x300A, FEATURE_NA, "HBCX-Z366KM"},
    {kOwn, 0x2052, FEATURE_A_BYPASS, "HBCX-Z364KP"},
    {kOwn, 0x3007, FEATURE_NA, "HBCX-Z365"},
    {kOwn, 0x302B, FEATURE_A_BYPASS, "I210_CO"},
    {kOwn, 0x302E, FEATURE_A_BYPASS, "I210_CO"},
    {kOwn, 0x301C, FEATURE_NA, "I210_CO"},
    {kOwn, 0x301A, FEATURE_NA, "I210_CO"},
    {kOwn, 0x3016, FEATURE_NCSI, "I210_CO"},
    {kOwn, 0x3023, FEATURE_POE, "I210_CO"},
    {kOwn, 0x3022, FEATURE_NA, "I211_CO"},
    {kOwn, 0x3027, FEATURE_POE, "I211_CO"},
    {kOwn, 0x301E, FEATURE_A_BYPASS, "I350_CO"},
    {kOwn, 0x3017, FEATURE_NA, "I350_CO"},
    {kOwn, 0x301B, FEATURE_A_BYPASS, "X553_CO"},
    {kOwn, 0x3026, FEATURE_A_BYPASS, "X553_CO"},
    {kOwn, 0x3024, FEATURE_NA, "X553_CO"},
    {kOwn, 0x3018, FEATURE_POE, "X553_CO"},
    {kOwn, 0x3025, FEATURE_NA, "X553_FI"},
    {kOwn, 0x302C, FEATURE_NA, "X553_FI"},
    {kOwn, 0x3031, FEATURE_1PPS, "X710_FI"},
    {kOwn, 0x3029, FEATURE_NA, "X710_FI"},
    {kOwn, 0x302F, FEATURE_1PPS, "X722_FI"},
    {kOwn, 0x301F, FEATURE_NA, "X722_FI"},
    {kOwn, 0x3028, FEATURE_NA, "X722_FI"},
    {kOwn, 0x301D, FEATURE_NCSI, "X722_FI"},
    {kOwn, 0x3030, FEATURE_NCSI_1PPS, "X722_FI"},
    {kOwn, 0x3032, FEATURE_NA, "WX1860A2_CO"},
    {kOwn, 0x3033, FEATURE_A_BYPASS_I2C, "WX1860A4_CO"},
    {kOwn, 0x3034, FEATURE_NA, "WX1860A4_FI"},
    {kOwn, 0x3035, FEATURE_NA, "I226_CO"},
    {kOwn, 0x3037, FEATURE_A_BYPASS, "E822_FI_CO"},
    {kOwn, 0x303C, FEATURE_NA, "I210_FI"},
    {kOwn, 0x3043, FEATURE_A_BYPASS_I2C, "I226_CO"},
};

constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == 99, "the catalogue holds 99 rows");

// What the listing prints beside a row is the model that velm_get_model_name
// finds for its pair: the first row's. A builder's vendor ID of 0x15B3 gives
// the other vendor's pair a second row, of the same model and feature.
constexpr bool each_pair_names_one_module() {
    for (int i = 0; i < kRowCount; ++i) {
        for (int j = i + 1; j < kRowCount; ++j) {
            if (kRows[i].subsystem_vendor_id != kRows[j].subsystem_vendor_id ||
                kRows[i].subsystem_device_id != kRows[j].subsystem_device_id) {
                continue;
            }
            if (std::string_view(kRows[i].model) != kRows[j].model || kRows[i].feature != kRows[j].feature) {
                return false;
            }
        }
    }
    return true;
}
static_assert(each_pair_names_one_module(), "a pair of subsystem IDs names one model and feature");

// The traits are the model's: a query by name may stop at any of its rows.
constexpr bool each_model_has_one_set_of_traits() {
    for (int i = 0; i < kRowCount; ++i) {
        for (int j = i + 1; j < kRowCount; ++j) {
            if (std::string_view(kRows[i].model) != kRows[j].model) continue;
            if (!(kRows[i].traits == kRows[j].traits)) return false;
        }
    }
    return true;
}
static_assert(each_model_has_one_set_of_traits(), "every row of a model carries the same traits");

constexpr uint64_t pair_key(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id) {
    return static_cast<uint64_t>(subsystem_vendor_id) << 32 | subsystem_device_id;
}

struct PairKey {
    uint64_t key;
    int row;
};

// The rows by their pair, and of one pair in catalogue order: every port
// asks for its pair's model and feature, and a search here costs a few
// comparisons where the rows cost a walk over all of them.
constexpr auto kRowsByPair = [] {
    std::array<PairKey, kRowCount> keys{};
    for (int i = 0; i < kRowCount; ++i) {
        PairKey entry{pair_key(kRows[i].subsystem_vendor_id, kRows[i].subsystem_device_id), i};
        int at = i;
        // An insertion sort, when compiling; an equal key stays after the rows before it.
        for (; at > 0 && keys[static_cast<size_t>(at - 1)].key > entry.key; --at) {
            keys[static_cast<size_t>(at)] = keys[static_cast<size_t>(at - 1)];
        }
        keys[static_cast<size_t>(at)] = entry;
    }
    return keys;
}();

// The first row in catalogue order that carries the pair, or null.
const CatalogueRow *row_of(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id) {
    uint64_t key = pair_key(subsystem_vendor_id, subsystem_device_id);
    const auto *found = std::lower_bound(kRowsByPair.begin(), kRowsByPair.end(), key,
                                         [](const PairKey &entry, uint64_t wanted) { return entry.key < wanted; });
    return found != kRowsByPair.end() && found->key == key ? &kRows[found->row] : nullptr;
}

}  // namespace

std::span<const CatalogueRow> catalogue_rows() { return kRows; }

// Nothing to rebuild: the rows are built in.
extern "C" int32_t device_mapping_init(void) { return 0; }

const char *catalogue_model_name(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id) {
    if (subsystem_vendor_id == kForeignModuleVendor && subsystem_device_id == kForeignModuleDevice) {
        return kForeignModuleName;
    }
    if (subsystem_vendor_id != MODULE_VENDOR_ID) {
        velm::debug_line("Unknown subsystem_vendor_id (0x%.4x)\n", subsystem_vendor_id);
        return "";
    }
    if (const CatalogueRow *row = row_of(MODULE_VENDOR_ID, subsystem_device_id)) return row->model;
    velm::debug_line("Unknown subsystem_device_id (0x%.4x)\n", subsystem_device_id);
    return "";
}

extern "C" char *velm_get_model_name(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id) {
    // The C API's result buffer, overwritten by every call.
    static char model_name[kNameSize];
    velm::text::copy_text(model_name, catalogue_model_name(subsystem_vendor_id, subsystem_device_id));
    return model_name;
}

bool catalogue_feature(uint32_t subsystem_vendor_id, uint32_t subsystem_device_id, uint8_t &feature) {
    const CatalogueRow *row = row_of(subsystem_vendor_id, subsystem_device_id);
    if (row == nullptr) return false;
    feature = row->feature;
    return true;
}

namespace {

// A row that carries a trait, its name's length known.
struct TraitRow {
    std::string_view model;
    ModelTraits traits;
};

constexpr bool has_traits(const CatalogueRow &row) { return !(row.traits == ModelTraits{}); }

constexpr size_t kTraitRowCount = [] {
    size_t n = 0;
    for (const CatalogueRow &row : kRows) n += has_traits(row) ? 1 : 0;
    return n;
}();

// The few rows that carry a trait, picked out when compiling: every port
// asks for its model's traits, and most models have none.
constexpr auto kTraitRows = [] {
    std::array<TraitRow, kTraitRowCount> rows{};
    size_t n = 0;
    for (const CatalogueRow &row : kRows) {
        if (has_traits(row)) rows[n++] = {row.model, row.traits};
    }
    return rows;
}();

// The traits of `model`, none for a model without any.
ModelTraits model_traits(std::string_view model) {
    for (const TraitRow &row : kTraitRows) {
        if (model == row.model) return row.traits;
    }
    return {};
}

}  // namespace

uint8_t counts_down_from(std::string_view model) { return model_traits(model).count_down_start; }

std::optional<uint32_t> hybrid_device_id(std::string_view model) {
    uint32_t device = model_traits(model).hybrid_na_device;
    return device != 0 ? std::optional<uint32_t>(device) : std::nullopt;
}
