#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/fake_smbios.h"
#include "harness/library_state.h"
#include "smbios/entry_point.h"

namespace {

using velm::test::Checksum;
using velm::test::EntryForm;
using velm::test::capture_stdout;

TEST(ByteSum, SumsBothEndsIncludedModulo256) {
    const std::vector<uint8_t> bytes{0x01, 0xFF, 0x02, 0x80, 0x80};
    EXPECT_EQ(byte_sum(bytes.data(), 0, 0), 0x01);
    EXPECT_EQ(byte_sum(bytes.data(), 0, 2), 0x02);
    EXPECT_EQ(byte_sum(bytes.data(), 3, 4), 0x00);
    EXPECT_EQ(byte_sum(bytes.data(), 1, 4), 0x01);
}

struct CheckCase {
    const char *name;
    std::vector<uint8_t> candidate;  // exactly as many bytes as there are
    velm_status result;
    int form;  // 0 none, 2 or 3: which output is set
    std::string out;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

// Takes the bytes by value, so kV2 and kV3 stay whole for the other cases.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Zeros apart from the anchor, which is copied without its terminator. The size must be at least
// the anchor's length, or the copy would run past the vector.
std::vector<uint8_t> anchor_only(const char *anchor, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), anchor, std::strlen(anchor));
    return bytes;
}

const std::vector<uint8_t> kV2 = velm::test::entry_point(EntryForm::v2, 0x000E1000, 0x0456);
// This address needs more than 32 bits: a reader that kept the low half would return 0x23456000.
const std::vector<uint8_t> kV3 = velm::test::entry_point(EntryForm::v3, 0x1'2345'6000, 0x789);

// TEST_P takes its CheckCase from GetParam(); the TEST_F on this same fixture has no parameter and
// must not ask for one.
class EntryPointCheck : public velm::test::MachineTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(EntryPointCheck, RecognisesAndChecks) {
    const CheckCase &c = GetParam();
    // Both outputs start out pointing elsewhere, to show they are reset.
    const uint8_t elsewhere = 0;
    const uint8_t *v2 = &elsewhere;
    const uint8_t *v3 = &elsewhere;
    // A heap copy of exactly the candidate's size: a read past it would be caught.
    std::vector<uint8_t> bytes = c.candidate;
    std::string out =
        capture_stdout([&] { EXPECT_EQ(check_entry_point(bytes.data(), bytes.size(), &v2, &v3), c.result); });
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(v2, c.form == 2 ? bytes.data() : nullptr);
    EXPECT_EQ(v3, c.form == 3 ? bytes.data() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPointCheck,
    ::testing::Values(
        CheckCase{"v2_good", kV2, VELM_OK, 2, ""},
        CheckCase{"v3_good", kV3, VELM_OK, 3, ""},
        CheckCase{"v2_within_a_larger_window", [] { auto b = kV2; b.resize(64, 0xAA); return b; }(), VELM_OK, 2, ""},
        // The output is set before the checksums are tested.
        CheckCase{"v2_wrong", velm::test::entry_point(EntryForm::v2, 0, 0, Checksum::wrong), VELM_ERR_SMBIOS_CHECKSUM,
                  2, "SMBIOS entry point structure checksum is NOT 0!\n"},
        CheckCase{"v2_wrong_intermediate", velm::test::entry_point(EntryForm::v2, 0, 0, Checksum::wrong_intermediate),
                  VELM_ERR_SMBIOS_CHECKSUM, 2, "SMBIOS entry point structure intermediate checksum is NOT 0!\n"},
        CheckCase{"v3_wrong", velm::test::entry_point(EntryForm::v3, 0, 0, Checksum::wrong), VELM_ERR_SMBIOS_CHECKSUM,
                  3, "SMBIOS3 entry point structure checksum is NOT 0!\n"},
        CheckCase{"no_anchor", std::vector<uint8_t>(32, 0), kSmbiosNotFound, 0, ""},
        CheckCase{"dmi_anchor_alone", anchor_only("_DMI_", 32), kSmbiosNotFound, 0, ""},
        CheckCase{"lower_case_anchor", anchor_only("_sm_", 32), kSmbiosNotFound, 0, ""},
        // Too short for what the form needs: no anchor, nothing beyond read.
        CheckCase{"v2_one_byte_short", cut(kV2, 0x1E), kSmbiosNotFound, 0, ""},
        CheckCase{"v3_one_byte_short", cut(kV3, 0x17), kSmbiosNotFound, 0, ""},
        CheckCase{"anchor_cut", cut(kV3, 3), kSmbiosNotFound, 0, ""},
        CheckCase{"empty", {}, kSmbiosNotFound, 0, ""}));

TEST_F(EntryPointCheck, TheTableLocationOfEachForm) {
    g_debug_message_open = 1;
    StructureTable table{};
    // The length is printed in decimal, 0x456 as 1110, and the address in hex without a prefix.
    std::string out = capture_stdout([&] { table = read_structure_table(kV2.data(), nullptr); });
    EXPECT_EQ(table.address, 0x000E1000u);
    EXPECT_EQ(table.length, 0x456u);
    EXPECT_EQ(out, "entry_v2\nstructure table lenght: 1110\nstructure table address: e1000\n");

    // A 3.x address keeps its full 64 bits.
    out = capture_stdout([&] { table = read_structure_table(nullptr, kV3.data()); });
    EXPECT_EQ(table.address, 0x1'2345'6000u);
    EXPECT_EQ(table.length, 0x789u);
    EXPECT_EQ(out, "entry_v3\nstructure table lenght: 1929\nstructure table address: 123456000\n");
}

}  // namespace
