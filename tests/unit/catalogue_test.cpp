// The module catalogue and the model-name lookup.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "modules/catalogue.h"
#include "tables/tables.h"

namespace {

using velm::test::capture_stdout;

class Catalogue : public velm::test::MachineTest {};

TEST_F(Catalogue, HoldsNinetyNineRowsInCatalogueOrder) {
    EXPECT_EQ(device_mapping_init(), 0);  // the C API's call, with nothing left to build
    std::span<const CatalogueRow> rows = catalogue_rows();
    ASSERT_EQ(rows.size(), 99u);
    EXPECT_EQ(rows[0].subsystem_vendor_id, MODULE_VENDOR_ID);
    EXPECT_EQ(rows[0].subsystem_device_id, 0x0038u);
    EXPECT_EQ(rows[51].subsystem_vendor_id, 0x15B3u);
    EXPECT_EQ(rows[51].subsystem_device_id, 0x2015u);
    EXPECT_EQ(rows[98].subsystem_device_id, 0x3043u);
    EXPECT_EQ(rows[98].feature, FEATURE_A_BYPASS_I2C);
}

TEST_F(Catalogue, EveryRowIsNamedAndNoPairRepeats) {
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    std::span<const CatalogueRow> rows = catalogue_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const CatalogueRow &row = rows[i];
        EXPECT_STREQ(velm_get_model_name(row.subsystem_vendor_id, row.subsystem_device_id), row.model) << "row " << i;
        uint8_t feature = 0;
        EXPECT_TRUE(catalogue_feature(row.subsystem_vendor_id, row.subsystem_device_id, feature)) << "row " << i;
        EXPECT_EQ(feature, row.feature) << "row " << i;
        EXPECT_TRUE(pairs.emplace(row.subsystem_vendor_id, row.subsystem_device_id).second) << "row " << i;
        EXPECT_NE(row.feature, 0) << "row " << i;
    }
}

// The trace is compared whole, so an empty one means that a successful lookup prints nothing even
// with debug on.
struct NameCase {
    const char *name;
    uint32_t vendor, device;
    const char *model;
    const char *trace;  // debug output
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class ModelName : public velm::test::MachineTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModelName, NamesThePairOrTracesWhyNot) {
    const NameCase &c = GetParam();
    g_debug_message_open = 1;
    std::string model;
    const char *buffer = nullptr;
    std::string out = capture_stdout([&] {
        buffer = velm_get_model_name(c.vendor, c.device);
        model = buffer;
    });
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(out, c.trace);
    EXPECT_EQ(velm_get_model_name(c.vendor, c.device), buffer);  // the shared result buffer
    EXPECT_STREQ(buffer, c.model);
}

// Device 0x2015 is named under both vendors. With the foreign vendor and any other device here,
// the trace blames the vendor; with the own vendor it blames the device. The value for an ID that
// was not read prints as 0x10000, one more than a 16-bit PCI ID can hold, so it cannot be mistaken
// for a real one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelName,
    ::testing::Values(NameCase{"foreign_vendor_pair", 0x15B3, 0x2015, "RXM-Z336", ""},
                      NameCase{"own_vendor_same_device", MODULE_VENDOR_ID, 0x2015, "RXM-Z336", ""},
                      NameCase{"foreign_vendor_other_device", 0x15B3, 0x2016, "", "Unknown subsystem_vendor_id (0x15b3)\n"},
                      NameCase{"device_zero", MODULE_VENDOR_ID, 0, "", "Unknown subsystem_device_id (0x0000)\n"},
                      NameCase{"not_read", kIdNotRead, kIdNotRead, "", "Unknown subsystem_vendor_id (0x10000)\n"},
                      NameCase{"longest_name", MODULE_VENDOR_ID, 0x205B, "HBCX-Z361KM", ""},
                      NameCase{"lan_design", MODULE_VENDOR_ID, 0x3043, "I226_CO", ""}),
    [](const ::testing::TestParamInfo<NameCase> &p) { return std::string(p.param.name); });

TEST_F(Catalogue, OneModelOwnsARowPerFeatureVariant) {
    const std::pair<uint32_t, uint8_t> variants[] = {
        {0x201A, FEATURE_A_BYPASS}, {0x203D, FEATURE_L_BYPASS}, {0x201D, FEATURE_NA}};
    for (const auto &[device, feature] : variants) {
        EXPECT_STREQ(velm_get_model_name(MODULE_VENDOR_ID, device), "RXM-Z317");
        uint8_t found = 0;
        EXPECT_TRUE(catalogue_feature(MODULE_VENDOR_ID, device, found));
        EXPECT_EQ(found, feature);
    }
    uint8_t untouched = 0x55;
    EXPECT_FALSE(catalogue_feature(MODULE_VENDOR_ID, 0, untouched));
    EXPECT_EQ(untouched, 0x55);
}

// The traits go by a port's whole model name: a joined name, a name that
// merely begins like a catalogue model or one in other case has none.
struct TraitCase {
    const char *model;
    uint8_t count_down_start;
    std::optional<uint32_t> hybrid_device;
};

TEST(CatalogueTraits, AnswerByTheWholeModelName) {
    const TraitCase cases[] = {
        {"RXM-Z331", 4, std::nullopt},
        {"RXM-Z305", 0, 0x1522},
        {"RXM-Z318", 0, 0x1522},
        {"RXM-Z330", 0, std::nullopt},
        {"RXM-Z3310", 0, std::nullopt},
        {"RXM-Z33", 0, std::nullopt},
        {"rxm-z331", 0, std::nullopt},
        {"RXM-Z313/Z331", 0, std::nullopt},
        {"RXM-Z305/Z318", 0, std::nullopt},
        {"ID not found", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const TraitCase &c : cases) {
        EXPECT_EQ(counts_down_from(c.model), c.count_down_start) << c.model;
        EXPECT_EQ(hybrid_device_id(c.model), c.hybrid_device) << c.model;
    }
}

// Each row answers with its own traits, and only the count-down module and
// the two hybrid modules carry any.
TEST(CatalogueTraits, EveryRowOfAModelCarriesItsTraits) {
    std::set<std::string> counting_down, hybrid;
    for (const CatalogueRow &row : catalogue_rows()) {
        EXPECT_EQ(counts_down_from(row.model), row.traits.count_down_start) << row.model;
        std::optional<uint32_t> expected;
        if (row.traits.hybrid_na_device != 0) expected = row.traits.hybrid_na_device;
        EXPECT_EQ(hybrid_device_id(row.model), expected) << row.model;
        if (row.traits.count_down_start != 0) counting_down.insert(row.model);
        if (row.traits.hybrid_na_device != 0) hybrid.insert(row.model);
    }
    EXPECT_EQ(counting_down, (std::set<std::string>{"RXM-Z331"}));
    EXPECT_EQ(hybrid, (std::set<std::string>{"RXM-Z305", "RXM-Z318"}));
}

}  // namespace
