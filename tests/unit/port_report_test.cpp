// The row rules of the port report: marks, feature words, the mismatch flag,
// the segment column and the filters that depend on stored codes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bypass/morsk_cfg.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "harness/report_text.h"
#include "libvelm.h"
#include "sys/handles.h"
#include "report/port_report.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;
using velm::test::kReportHeader;
using velm::test::kReportLegend;

// An open library over an empty machine, with ports put in by hand.
class PortRows : public velm::test::MachineTest {
protected:
    // The library is opened before a test adds its ports, so these join the result of scanning an
    // empty machine.
    PortRows() { EXPECT_EQ(velm_open(), VELM_OK); }

    // Appends a port with a value for each column of the row, so a test changes only what it is
    // about. The returned reference points into the table itself: a change through it shows in the
    // next row printed. The tests finish with one port before they add another.
    eth_device_entry &add(const char *name, uint8_t feature, uint8_t type = 9) {
        eth_device_entry &port = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(port.eth_name, name);
        port.bus = 3;
        port.dev = 0;
        port.fun = 0;
        port.vendor_id = 0x8086;
        port.device_id = 0x1521;
        port.subsystem_vendor_id = 0x1d5a;
        port.subsystem_device_id = 0x201a;
        velm::text::copy_text(port.mac_address, "00:90:0b:00:00:01");
        velm::text::copy_text(port.slot_name, "Slot 1");
        velm::text::copy_text(port.panel_name, "LAN 1 (*)");
        velm::text::copy_text(port.model, "RXM-Z317");
        port.feature = feature;
        port.smbios_type = type;
        port.seg = 1;
        return port;
    }

    // Printing also changes the port: the mismatch bit 0x80 of its feature is cleared, so a second
    // call for the same index can return other text.
    static std::string row(int index) {
        return capture_stdout([&] { print_result_one(velm::test::port_at(index)); });
    }

    // The feature and seg columns of a row.
    static std::string feature_and_seg(const std::string &line) { return line.substr(123, 20); }
};

// One port's settings and the 20 characters expected for them: 16 for the feature word with its
// marks and 4 for the segment, both padded with spaces. The name becomes part of the test's name,
// so googletest needs it unique and made of letters, digits and underscores.
struct WordCase {
    const char *name;
    uint8_t feature;
    uint8_t bypass_control;
    uint8_t type;
    uint8_t seg;
    const char *columns;  // feature, then seg, as printed
};

void PrintTo(const WordCase &c, std::ostream *os) { *os << c.name; }

class FeatureColumn : public PortRows, public ::testing::WithParamInterface<WordCase> {};

TEST_P(FeatureColumn, ShowsTheWordItsMarksAndTheSegment) {
    const WordCase &c = GetParam();
    eth_device_entry &port = add("eth0", c.feature, c.type);
    port.bypass_control = c.bypass_control;
    port.seg = c.seg;
    EXPECT_EQ(feature_and_seg(row(0)), c.columns);
}

// The values after the name are feature, control mark, slot type and segment. Feature 0 reads
// "Need cfg" for type 41 and "unknown" for types 9 and 0. Bit 0x80 adds "(!)", and the control
// mark adds "-C", but not to the I2C word: "A_BYPASS_I2C(!)" has 15 characters, and "-C" would
// make it 17 in a column of 16. Segment 255 shows as "(?)" for a bypass feature; the other
// features here show N/A for 1 and 255 alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureColumn,
    ::testing::Values(WordCase{"none_in_onboard_slot", 0, 0, 41, 1, "Need cfg        N/A "},
                      WordCase{"none_in_system_slot", 0, 0, 9, 1, "unknown         N/A "},
                      WordCase{"none_unmatched", 0, 0, 0, 1, "unknown         N/A "},
                      WordCase{"poe", FEATURE_POE, 0, 9, 1, "POE             N/A "},
                      WordCase{"poe_mismatch", FEATURE_POE | 0x80, 0, 9, 1, "POE(!)          N/A "},
                      WordCase{"a_bypass", FEATURE_A_BYPASS, 0, 9, 2, "A_BYPASS        2   "},
                      WordCase{"a_bypass_controlling", FEATURE_A_BYPASS, 1, 9, 2, "A_BYPASS-C      2   "},
                      WordCase{"a_bypass_controlling_mismatch", FEATURE_A_BYPASS | 0x80, 1, 9, 2,
                               "A_BYPASS-C(!)   2   "},
                      WordCase{"a_bypass_without_segment", FEATURE_A_BYPASS, 1, 9, 255, "A_BYPASS-C      (?) "},
                      WordCase{"l_bypass_without_segment", FEATURE_L_BYPASS, 0, 9, 255, "L_BYPASS        (?) "},
                      WordCase{"i2c_widest_word", FEATURE_A_BYPASS_I2C | 0x80, 1, 41, 201, "A_BYPASS_I2C(!) 201 "},
                      WordCase{"ncsi_1pps", FEATURE_NCSI_1PPS, 0, 9, 255, "NCSI/1PPS       N/A "},
                      WordCase{"na_ignores_segment", FEATURE_NA, 0, 9, 255, "N/A             N/A "}),
    [](const ::testing::TestParamInfo<WordCase> &p) { return std::string(p.param.name); });

TEST_F(PortRows, TheMismatchMarkShowsOnTheFirstReportOnly) {
    add("eth0", FEATURE_POE | 0x80);
    EXPECT_EQ(feature_and_seg(row(0)), "POE(!)          N/A ");
    EXPECT_EQ(velm::test::port_at(0).feature, FEATURE_POE);
    EXPECT_EQ(feature_and_seg(row(0)), "POE             N/A ");
}

TEST_F(PortRows, IdsOfEitherHalfUnreadMakeThePairNA) {
    eth_device_entry &port = add("eth0", FEATURE_NA);
    port.device_id = kIdNotRead;
    // This needs 17 bits where a PCI ID has 16, so it counts as unread. The good half of each
    // pair, vendor 8086 and subsystem device 201a, is not printed either: a pair is shown whole or
    // not at all.
    port.subsystem_vendor_id = 0x1FFFF;
    EXPECT_EQ(row(0),
              "eth0            03:00.0     N/A  N/A  N/A  N/A   00:90:0b:00:00:01  Slot 1                    LAN 1 (*)    "
              "                N/A             N/A RXM-Z317 \n");
}

TEST_F(PortRows, WithoutAPciLocationTheSlotIsNAEvenIfOneIsStored) {
    eth_device_entry &port = add("eth0", FEATURE_NA);
    // This one field is enough to mark the location as absent. Bus 3, device 0 and the name "Slot
    // 1" stay stored and are not shown.
    port.fun = kNoPciLocation;
    velm::text::copy_text(port.mac_address, "");
    EXPECT_EQ(row(0),
              "eth0            N/A         8086 1521 1d5a 201a  N/A                N/A                       LAN 1 (*)    "
              "                N/A             N/A RXM-Z317 \n");
}

TEST_F(PortRows, LongNamesWidenTheirColumns) {
    eth_device_entry &port = add("eth0", FEATURE_NA);
    // The name has 36 characters and takes 37 with the space after it, where "Slot 1" is padded to
    // 26, so everything behind it moves 11 places right. The fixed offset in feature_and_seg would
    // miss its columns, hence the comparison of the whole row.
    velm::text::copy_text(port.slot_name, "CPU1 SLOT6 PCI-E 4.0 X16 (B.3.1.255)");
    EXPECT_EQ(row(0),
              "eth0            03:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:01  CPU1 SLOT6 PCI-E 4.0 X16 (B.3.1.255) "
              "LAN 1 (*)                    N/A             N/A RXM-Z317 \n");
}

// Only hexadecimal digits and colons are an address; anything else in the
// address file shows as no address read.
TEST_F(PortRows, TheMacColumnShowsOnlyWhatLooksLikeAnAddress) {
    const std::pair<const char *, const char *> cases[] = {
        {"00:90:0b:00:00:01", "00:90:0b:00:00:01"}, {"00:90:0B:AB:CD:EF", "00:90:0B:AB:CD:EF"},
        {"", "N/A              "},                  {"zz:90:0b:00:00:01", "N/A              "},
        {"00-90-0b-00-00-01", "N/A              "}, {"00:90:0b:00:00:0\x1b", "N/A              "},
        {"\x1b[8m00:90", "N/A              "},     {"00:90:0b:00:\x7f", "N/A              "},
    };
    eth_device_entry &port = add("eth0", FEATURE_NA);
    for (const auto &[stored, shown] : cases) {
        velm::text::copy_text(port.mac_address, stored);
        // The address starts at 49, after 16 characters of name, 12 of location and 21 of IDs. It
        // is 17 wide, and N/A is padded to the same width.
        EXPECT_EQ(row(0).substr(49, 17), shown) << stored;
    }
}

TEST_F(PortRows, FeatureFiltersSeeTheMismatchFlagBeforeTheRowClearsIt) {
    add("eth0", FEATURE_NCSI_1PPS | 0x80);
    add("eth1", FEATURE_NCSI_1PPS);
    velm::current_machine_to_change().options.novlan = true;
    // An array and not a pointer to a literal, since the call writes the upper-cased word back
    // into its argument.
    char ncsi_1pps[] = "ncsi/1pps";
    std::string out = capture_stdout([&] { EXPECT_EQ(velm_print_scan_result(nullptr, ncsi_1pps, nullptr), VELM_OK); });
    EXPECT_STREQ(ncsi_1pps, "NCSI/1PPS");  // upper-cased in place
    // Only the exact code: the flagged port is left out and keeps its flag.
    EXPECT_EQ(out.find("eth0 "), std::string::npos);
    EXPECT_NE(out.find("eth1 "), std::string::npos);
    EXPECT_EQ(velm::test::port_at(0).feature, FEATURE_NCSI_1PPS | 0x80);

    // The shorter word takes in the flagged port as well. Its row is printed with the mark, and
    // that printing clears the bit, so the stored code checked last is the bare one.
    char ncsi[] = "NCSI";
    out = capture_stdout([&] { velm_print_scan_result(nullptr, ncsi, nullptr); });
    EXPECT_NE(out.find("eth0            03:00.0"), std::string::npos);
    EXPECT_NE(out.find("NCSI/1PPS(!)"), std::string::npos);
    EXPECT_EQ(velm::test::port_at(0).feature, FEATURE_NCSI_1PPS);
}

// What morsk.cfg's warning lists: the A_BYPASS ports without a segment, then
// the virtual interfaces as the whole report has them.
TEST_F(PortRows, TheBypassPortsWithoutSegmentAreListedAsTheReportListsThem) {
    // The report lists the virtual interfaces that the open found.
    machine.add_virtual_nic("br0", "52:54:00:00:00:02");
    // The fixture opened the library before br0 existed, so it takes a second open to find it.
    ASSERT_EQ(velm_open(), VELM_OK);
    add("eth0", FEATURE_A_BYPASS).seg = kNoSegment;
    add("eth1", FEATURE_A_BYPASS).seg = 3;
    add("eth2", FEATURE_A_BYPASS | 0x80).seg = kNoSegment;  // not exactly code 2
    add("eth3", FEATURE_L_BYPASS).seg = kNoSegment;
    std::vector<uint32_t> without = velm::bypass::ports_without_segment(velm::test::machine_state().ports);
    // The result holds indices into the port table. Only eth0 passes: eth1 has segment 3, eth2
    // carries 0x80 and eth3 is L_BYPASS. br0 is not in this list either; the printer adds it after
    // the listed ports.
    EXPECT_EQ(without, std::vector<uint32_t>{0});
    std::string out = capture_stdout([&] { print_port_table_of(velm::test::machine_state(), without); });
    EXPECT_EQ(out, kReportHeader +
                       "eth0            03:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:01  Slot 1                    LAN 1 "
                       "(*)                    A_BYPASS        (?) RXM-Z317 \n"
                       "br0             N/A         N/A  N/A  N/A  N/A   52:54:00:00:00:02  N/A                       N/A  "
                       "                        unknown         N/A ID not found \n" +
                       kReportLegend);
}

TEST_F(PortRows, TheFileReportIgnoresTheFiltersOfTheTerminal) {
    add("eth0", FEATURE_A_BYPASS);
    std::string path = machine.path("report.txt");
    ASSERT_EQ(velm_fprint_scan_result(path.c_str()), VELM_OK);
    velm::sys::File file(path, "r");
    char text[4096] = {};
    // The string is built from the count read, so a report longer than 4095 bytes would be cut
    // here and fail the comparison.
    size_t n = std::fread(text, 1, sizeof text - 1, file.get());
    EXPECT_EQ(std::string(text, n),
              kReportHeader +
                  "eth0            03:00.0     8086 1521 1d5a 201a  00:90:0b:00:00:01  Slot 1                    LAN 1 "
                  "(*)                    A_BYPASS        1   RXM-Z317 \n" +
                  kReportLegend);
}

TEST_F(PortRows, TheFileReportNeedsAPath) {
    add("eth0", FEATURE_A_BYPASS);
    // The empty capture shows that a null path does not send the report to the terminal instead.
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(velm_fprint_scan_result(nullptr), VELM_ERR_PARAM_NULL_POINTER); }), "");
}

}  // namespace
