// udev property values: plain bytes pass, every other byte is "_" in the
// value and "\xNN" in its _ENC twin.

#include "naming/udev_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velm::naming::udev_list_property;
using velm::naming::udev_property;

TEST(UdevValue, PlainValuesComeOnce) {
    EXPECT_EQ(udev_property("VELM_NAME", "slot1p2"), "VELM_NAME=slot1p2\n");
    EXPECT_EQ(udev_property("VELM_MODULE", "RXM-Z317_a.b+c"), "VELM_MODULE=RXM-Z317_a.b+c\n");
}

TEST(UdevValue, OtherBytesComeTwice) {
    EXPECT_EQ(udev_property("VELM_SLOT", "Slot 1"), "VELM_SLOT=Slot_1\nVELM_SLOT_ENC=Slot\\x201\n");
    EXPECT_EQ(udev_property("VELM_FEATURE", "N/A"), "VELM_FEATURE=N_A\nVELM_FEATURE_ENC=N\\x2fA\n");
    // UTF-8, 0xFF, a line feed that would start a line of its own, a backslash.
    EXPECT_EQ(udev_property("VELM_PANEL", "W\xc3\xa4n\xff\nX=1\\"),
              "VELM_PANEL=W__n__X_1_\nVELM_PANEL_ENC=W\\xc3\\xa4n\\xff\\x0aX\\x3d1\\x5c\n");
}

TEST(UdevValue, ListsEncodeTheirNamesButNotTheSpacesBetween) {
    EXPECT_EQ(udev_list_property("VELM_ALTNAMES", {"LAN3", "lan3x"}), "VELM_ALTNAMES=LAN3 lan3x\n");
    EXPECT_EQ(udev_list_property("VELM_ALTNAMES", {"Up@Link", "slot1p1"}),
              "VELM_ALTNAMES=Up_Link slot1p1\nVELM_ALTNAMES_ENC=Up\\x40Link slot1p1\n");
}

}  // namespace
