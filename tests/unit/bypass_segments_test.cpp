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

// Only the last two characters count, so "Slot 123" gives 23, and a non-digit before the last
// digit is skipped, so "-5" gives 5. The last character must be a digit: a trailing blank is
// enough to give 255.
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
        velm::test::port_at(i).smbios_type = ports[i].type;
        velm::text::copy_text(velm::test::port_at(i).slot_name, ports[i].slot);
    }
    velm::test::set_port_count(static_cast<uint32_t>(ports.size()));
    EXPECT_EQ(velm_assign_bypass_seg(velm::test::machine_state().ports), 0);
    std::vector<int> out;
    for (size_t i = 0; i < ports.size(); ++i) out.push_back(velm::test::port_at(i).seg);
    return out;
}

TEST(BypassSegments, NeighbouringPortsOfASlotShareASegment) {
    EXPECT_EQ(segments({{9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 3"}, {9, "Slot 3"}}),
              (std::vector<int>{8, 8, 9, 9, 12, 12}));
}

// Read with its descriptor, the first name would end in "5)" and get 255. Cut before the
// parenthesis it is slot 1, hence 4.
TEST(BypassSegments, ADescriptorInParenthesesIsNotPartOfTheNumber) {
    EXPECT_EQ(segments({{9, "Slot 1 (B.3.1.255)"}, {9, "Slot 10"}, {9, "Slot 10"}, {9, "Slot 10"}}),
              (std::vector<int>{4, 40, 40, 41}));
}

TEST(BypassSegments, NamesWithoutTrailingDigitsGetNone) {
    EXPECT_EQ(segments({{9, "Slot A"}, {9, "Slot A"}, {9, ""}, {0, ""}}), (std::vector<int>{255, 255, 255, 255}));
}

// The names play no part for type 41: LAN1, LAN2, MGMT and the second LAN1 have indexes 0 to 3,
// giving 100, 100, 101 and 101. The slot port between them uses up no index.
TEST(BypassSegments, OnboardPortsCountAcrossAllRecords) {
    EXPECT_EQ(segments({{41, "LAN1"}, {9, "Slot 1"}, {41, "LAN2"}, {41, "MGMT"}, {41, "LAN1"}, {0, ""}}),
              (std::vector<int>{100, 4, 100, 101, 101, 255}));
}

// Onboard and type 0 ports leave the slot's index running, so the three Slot 2 ports around them
// get 8, 8 and 9. A port of another slot does end it: after Slot 3 the index starts again at 0 and
// the last port gets 8.
TEST(BypassSegments, OtherPortsInBetweenDoNotEndASlot) {
    EXPECT_EQ(segments({{9, "Slot 2"}, {41, "LAN1"}, {0, ""}, {9, "Slot 2"}, {9, "Slot 2"}, {9, "Slot 3"}, {9, "Slot 2"}}),
              (std::vector<int>{8, 100, 255, 8, 9, 12, 8}));
}

// Eight bits hold the numbers: slot numbers from 64 wrap onto the segments
// of lower slots, onboard ports from the 313th onto 0 up. Where a wrapped
// number is one an earlier port holds for another number, the later port
// gets none; a wrap onto a free number stands.
struct WrapCase {
    const char *name;
    std::vector<Port> ports;
    std::vector<int> segments;
};

void PrintTo(const WrapCase &c, std::ostream *os) { *os << c.name; }

class WrappedSegments : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedSegments, NeverShareASegmentWithAnotherNumber) { EXPECT_EQ(segments(GetParam().ports), GetParam().segments); }

// Slot 64 starts at 256, which wraps to 0. If Slot 0 holds 0, its first two ports get 255, but the
// third computes 257, wraps to the free 1 and keeps it. Slot 89 starts at 356, which wraps to the
// 100 of the onboard ports. Slot 63 needs no wrap, yet its seventh and eighth ports compute 255,
// the same value as having no segment.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrappedSegments,
    ::testing::Values(
        WrapCase{"slot_64_after_slot_0",
                 {{9, "Slot 0"}, {9, "Slot 0"}, {9, "Slot 64"}, {9, "Slot 64"}, {9, "Slot 64"}},
                 {0, 0, 255, 255, 1}},
        WrapCase{"slot_0_after_slot_64", {{9, "Slot 64"}, {9, "Slot 64"}, {9, "Slot 0"}}, {0, 0, 255}},
        WrapCase{"slot_64_alone", {{9, "Slot 64"}, {9, "Slot 64"}, {9, "Slot 64"}}, {0, 0, 1}},
        WrapCase{"slot_89_onto_onboard", {{41, "LAN1"}, {41, "LAN2"}, {9, "Slot 89"}, {9, "Slot 89"}, {9, "Slot 89"}},
                 {100, 100, 255, 255, 101}},
        WrapCase{"slot_63_reaches_255",
                 {{9, "Slot 63"}, {9, "Slot 63"}, {9, "Slot 63"}, {9, "Slot 63"}, {9, "Slot 63"}, {9, "Slot 63"},
                  {9, "Slot 63"}, {9, "Slot 63"}},
                 {252, 252, 253, 253, 254, 254, 255, 255}},
        WrapCase{"the_same_slot_met_again_shares", {{9, "Slot 64"}, {9, "Slot 3"}, {9, "Slot 64"}}, {0, 12, 0}}),
    [](const ::testing::TestParamInfo<WrapCase> &p) { return std::string(p.param.name); });

// 100 + index / 2: the 311th and 312th onboard ports reach 255 (no
// segment), the 313th wraps to 0, which Slot 0 holds.
TEST(BypassSegments, OnboardPortsPastTheRangeWrapOntoSlotSegments) {
    // Three ports are needed for Slot 0 to hold both 0 and 1. They also shift the onboard ports,
    // so onboard index n is at seg[3 + n].
    std::vector<Port> ports = {{9, "Slot 0"}, {9, "Slot 0"}, {9, "Slot 0"}};
    for (int i = 0; i < 316; ++i) ports.push_back({41, "LAN"});
    std::vector<int> seg = segments(ports);
    EXPECT_EQ(seg[0], 0);
    EXPECT_EQ(seg[2], 1);
    EXPECT_EQ(seg[3 + 309], 254);
    EXPECT_EQ(seg[3 + 310], 255);
    EXPECT_EQ(seg[3 + 311], 255);
    EXPECT_EQ(seg[3 + 312], 255);  // 256: Slot 0's
    EXPECT_EQ(seg[3 + 313], 255);
    EXPECT_EQ(seg[3 + 314], 255);  // 257: Slot 0's too
    std::vector<Port> onboard_only(316, Port{41, "LAN"});
    // Index 312 again computes 256, but without Slot 0 the wrapped 0 is free and stands.
    EXPECT_EQ(segments(onboard_only)[312], 0);  // nobody holds 0
}

}  // namespace
