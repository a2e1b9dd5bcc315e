// The module catalogue and the model-name lookup.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "modules/catalogue.h"
#include "tables/tables.h"

namespace {

using velm::test::capture_stdout;

class Catalogue : public velm::test::MachineTest {};

TEST_F(Catalogue, HoldsNinetyNineRowsAndZeroesTheRest) {
    DEVICE_MAPPING[120].feature = 7;  // left over from before
    Orvane_sub_id_number = 140;
    EXPECT_EQ(device_mapping_init(), 0);
    EXPECT_EQ(Orvane_sub_id_number, 99u);
    for (int i = 99; i < MAXIMUM_DEVICE_MAPPING_NUMBER; ++i) {
        EXPECT_EQ(DEVICE_MAPPING[i].subsystem_vendor_id | DEVICE_MAPPING[i].subsystem_device_id | DEVICE_MAPPING[i].feature,
                  0u)
            << "row " << i;
    }
    EXPECT_EQ(DEVICE_MAPPING[0].subsystem_vendor_id, MODULE_VENDOR_ID);
    EXPECT_EQ(DEVICE_MAPPING[0].subsystem_device_id, 0x0038u);
    EXPECT_EQ(DEVICE_MAPPING[51].subsystem_vendor_id, 0x15B3u);
    EXPECT_EQ(DEVICE_MAPPING[51].subsystem_device_id, 0x2015u);
    EXPECT_EQ(DEVICE_MAPPING[98].subsystem_device_id, 0x3043u);
    EXPECT_EQ(DEVICE_MAPPING[98].feature, FEATURE_A_BYPASS_I2C);
}

TEST_F(Catalogue, EveryRowIsNamedAndNoPairRepeats) {
    device_mapping_init();
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < Orvane_sub_id_number; ++i) {
        const device_mapping_entry &row = DEVICE_MAPPING[i];
        EXPECT_STRNE(velm_get_model_name(row.subsystem_vendor_id, row.subsystem_device_id), "") << "row " << i;
        EXPECT_TRUE(pairs.emplace(row.subsystem_vendor_id, row.subsystem_device_id).second) << "row " << i;
        EXPECT_NE(row.feature, 0) << "row " << i;
    }
}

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
    device_mapping_init();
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

}  // namespace
