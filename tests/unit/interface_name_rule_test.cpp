// The rule the audit holds configured panel names to: usable as a Linux
// interface name.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "audit/interface_name_rule.h"

namespace {

struct NameCase {
    const char *name;
    std::string panel_name;
    const char *problem;  // null: usable
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class InterfaceNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(InterfaceNameRule, SaysWhyANameIsNotUsable) {
    const NameCase &c = GetParam();
    const char *problem = velm::audit::interface_name_problem(c.panel_name);
    // A usable name gives a null pointer, not an empty text. The message streams the pointer only
    // when the check fails, and it is then not null.
    if (c.problem == nullptr) {
        EXPECT_EQ(problem, nullptr) << problem;
    } else {
        ASSERT_NE(problem, nullptr);
        EXPECT_STREQ(problem, c.problem);
    }
}

// Linux keeps 16 bytes for an interface name with its terminating zero, so "uplink-to-core1" with
// 15 bytes passes and "uplink-to-core-1" with 16 does not. Reserved names match only as a whole
// and in lower case: "all" is refused, "ALL" and "..." pass. Digits are refused only when nothing
// else is in the name, so "1" fails and "1a" passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceNameRule,
    ::testing::Values(NameCase{"plain", "LAN1", nullptr}, NameCase{"fifteen_bytes", "uplink-to-core1", nullptr},
                      NameCase{"sixteen_bytes", "uplink-to-core-1", "is longer than 15 bytes"},
                      // Bytes, not characters: "ü" is two.
                      NameCase{"fifteen_characters_of_sixteen_bytes", "uplink-to-cöre1", "is longer than 15 bytes"},
                      NameCase{"space", "WAN 1", "contains whitespace"},
                      NameCase{"tab", "WAN\t1", "contains whitespace"},
                      NameCase{"line_feed", "WAN1\n", "contains whitespace"},
                      NameCase{"slash", "LAN1/2", "contains \"/\""}, NameCase{"colon", "eth0:1", "contains \":\""},
                      NameCase{"percent", "lan%d", "contains \"%\""}, NameCase{"all_digits", "1", "is all digits"},
                      NameCase{"digits_and_a_letter", "1a", nullptr}, NameCase{"dot", ".", "is a reserved name"},
                      NameCase{"dot_dot", "..", "is a reserved name"}, NameCase{"three_dots", "...", nullptr},
                      NameCase{"all", "all", "is a reserved name"},
                      NameCase{"default", "default", "is a reserved name"}, NameCase{"all_in_capitals", "ALL", nullptr},
                      NameCase{"empty", "", "is empty"}, NameCase{"dash_and_underscore", "wan-1_a", nullptr}),
    [](const ::testing::TestParamInfo<NameCase> &p) { return std::string(p.param.name); });

}  // namespace
