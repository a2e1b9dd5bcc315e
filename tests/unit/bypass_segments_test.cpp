#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bypass/bypass_segments.h"
#include "harness/library_state.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

struct NumberCase {
    const char *text;
    int number;
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << "'" << c.text << "'"; }

class SlotNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SlotNumber, ComesFromTheLastTwoCharacters) { EXPECT_EQ(Last2CharToNum(GetParam().text), GetParam().number); }

INSTANTIATE_TEST_SUITE_P(Cases, SlotNumber,
                         ::testing::Values(NumberCase{"Slot 2", 2}, NumberCase{"Slot 10", 10}, NumberCase{"Slot10", 10},
                                           NumberCase{"Slot 07", 7}, NumberCase{"Slot 123", 23}, NumberCase{"7", 7},
                                           NumberCase{"-5", 5}, NumberCase{"Slot A", 255}, NumberCase{"Slot 2 ", 255},
                                           NumberCase{"", 255}));

struct Port {
    uint8_t type;
    const char *slot;
};

std::vector<int> segments(const std::vector<Port> &ports) {
    velm::test::reset_library_state();
    for (size_t i = 0; i < ports.size(); ++i) {
        velm_eth_device_mapping[i].smbios_type = ports[i].type;
        velm::text::copy_text(velm_eth_device_mapping[i].slot_name, ports[i].slot);
    }
    velm_system_environment_info.eth_device_number = static_cast<uint32_t>(ports.size());
    EXPECT_EQ(velm_assign_bypass_seg(), 0);
    std::vector<int> out;
    for (size_t i = 0; i < ports.size(); ++i) out.push_back(velm_eth_device_mapping[i].seg);
    return out;
}

TEST(BypassSegments, NeighbouringPortsOfASlotShareASegment) {
    EXPECT_EQ(segments({{9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 3"}, {9, "Slot 3"}}),
              (std::vector<int>{8, 8, 9, 9, 12, 12}));
}

TEST(BypassSegments, ADescriptorInParenthesesIsNotPartOfTheNumber) {
    EXPECT_EQ(segments({{9, "Slot 1 (B.3.1.255)"}, {9, "Slot 10"}, {9, "Slot 10"}, {9, "Slot 10"}}),
              (std::vector<int>{4, 40, 40, 41}));
}

TEST(BypassSegments, NamesWithoutTrailingDigitsGetNone) {
    EXPECT_EQ(segments({{9, "Slot A"}, {9, "Slot A"}, {9, ""}, {0, ""}}), (std::vector<int>{255, 255, 255, 255}));
}

TEST(BypassSegments, OnboardPortsCountAcrossAllRecords) {
    EXPECT_EQ(segments({{41, "LAN1"}, {9, "Slot 1"}, {41, "LAN2"}, {41, "MGMT"}, {41, "LAN1"}, {0, ""}}),
              (std::vector<int>{100, 4, 100, 101, 101, 255}));
}

TEST(BypassSegments, OtherPortsInBetweenDoNotEndASlot) {
    EXPECT_EQ(segments({{9, "Slot 2"}, {41, "LAN1"}, {0, ""}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 3"}, {9, "Slot 2"}}),
              (std::vector<int>{8, 100, 255, 8, 9, 12, 8}));
}

}  // namespace
