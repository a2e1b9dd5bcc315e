// The port pass: panel names, features and bus order from the platform
// configuration file, applied to a port table filled as the scan leaves it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "platform/port_entries.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// Tests fill this by position, as in {"Slot 1", 0, FEATURE_POE}, so the field order matters: a
// field inserted in the middle would shift the values after it. The defaults put ports on one bus
// with bus order 0, which leaves tests that do not care about buses free to omit both.
struct Port {
    std::string slot;
    uint8_t fun = 0;
    uint8_t feature = 0;
    uint8_t bypass_control = 0;
    uint8_t bus = 3;
    uint8_t bus_order = 0;
};

// The three fields of a port entry that these tests compare after a pass. The defaulted comparison
// lets EXPECT_EQ compare whole vectors of them.
struct Named {
    std::string panel_name;
    uint8_t feature;
    uint8_t bypass_control;
    bool operator==(const Named &) const = default;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Named. The int casts matter because a uint8_t would be streamed as a character.
void PrintTo(const Named &n, std::ostream *os) {
    *os << "{'" << n.panel_name << "' feature " << int(n.feature) << " control " << int(n.bypass_control) << "}";
}

// A test fills the global port table with set_ports, applies a configuration with run and reads
// the outcome back with named. The table persists between calls to run, so a second run in one
// test works on what the first one left.
class PortEntries : public velm::test::MachineTest {
protected:
    // Overwrites the listed fields of the first entries and then sets the count. It does not touch
    // panel_name, so after a second call in the same test an entry can still hold the name from an
    // earlier run.
    void set_ports(const std::vector<Port> &ports) {
        for (size_t i = 0; i < ports.size(); ++i) {
            eth_device_entry &e = velm::test::port_at(i);
            e.eth_name = "eth" + std::to_string(i);
            velm::text::copy_text(e.slot_name, ports[i].slot);
            e.smbios_type = kSmbiosSystemSlot;
            e.fun = ports[i].fun;
            e.feature = ports[i].feature;
            e.bypass_control = ports[i].bypass_control;
            e.bus = ports[i].bus;
            e.bus_order = ports[i].bus_order;
        }
        velm::test::set_port_count(static_cast<uint32_t>(ports.size()));
    }

    // Runs the pass over `content`; returns what it printed, the path written as FILE.
    std::string run(const std::string &content, velm_status expected, bool force = false) {
        machine.write_file("velm.cfg", content);
        std::string path = machine.path("velm.cfg");
        // EXPECT_EQ is non-fatal, so after a wrong status run still returns the text and the
        // caller's own check is made as well.
        std::string out = capture_stdout([&] { EXPECT_EQ(velm_check_conf_file(path.c_str(), force, velm::test::machine_state().ports), expected); });
        // The parameter tables are built without a fixture and cannot know the machine's path, so
        // expected messages say FILE instead. The search resumes where the replacement was made
        // and goes on until no copy of the path is left.
        for (size_t at = out.find(path); at != std::string::npos; at = out.find(path, at)) out.replace(at, path.size(), "FILE");
        return out;
    }

    // Returns every port in the table, unnamed ones included, so a comparison also proves which
    // ports the pass left untouched.
    static std::vector<Named> named() {
        std::vector<Named> result;
        for (uint32_t i = 0; i < velm::test::machine_state().ports.size(); ++i) {
            const eth_device_entry &e = velm::test::port_at(i);
            result.push_back({e.panel_name, e.feature, e.bypass_control});
        }
        return result;
    }
};

// A FUNCTION/NAME/FEATURE value and the state it must give a single function-0 port.
struct FeatureCase {
    const char *value;
    Named result;
};

void PrintTo(const FeatureCase &c, std::ostream *os) { *os << c.value; }

class FeatureWords : public PortEntries, public ::testing::WithParamInterface<FeatureCase> {};

// A port the catalogue does not know (feature 0) takes every configured word.
TEST_P(FeatureWords, SetTheFeatureAndTheControllingPort) {
    const FeatureCase &c = GetParam();
    // The port starts with bypass_control 1, so a result of 0 shows that the pass cleared it
    // rather than left it alone. Only the "-C" form is expected to end with 1.
    set_ports({{"Slot 1", 0, FEATURE_NONE, 1}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"" + std::string(c.value) + "\"\n", VELM_OK), "");
    EXPECT_EQ(named(), std::vector<Named>{c.result});
}

// Features are bits: NCSI is 16 and 1PPS is 32, so "NCSI/1PPS" gives 48. POE after NCSI adds
// nothing and the result stays 16. Empty fields between slashes are dropped, which makes
// "0//LAN1/POE" and "/0/LAN1/POE/" equal to "0/LAN1/POE", and surplus fields after the feature
// word are ignored. "0x" still addresses function 0.
INSTANTIATE_TEST_SUITE_P(Cases, FeatureWords,
                         ::testing::Values(FeatureCase{"0/LAN1/A_BYPASS", {"LAN1", 2, 0}},
                                           FeatureCase{"0/LAN1/A_BYPASS-C", {"LAN1", 2, 1}},
                                           FeatureCase{"0/LAN1/L_BYPASS", {"LAN1", 4, 0}},
                                           FeatureCase{"0/LAN1/POE", {"LAN1", 1, 0}},
                                           FeatureCase{"0/LAN1/NA", {"LAN1", 8, 0}},
                                           FeatureCase{"0/LAN1/1PPS", {"LAN1", 32, 0}},
                                           FeatureCase{"0/MGMT/NCSI", {"MGMT", 16, 0}},
                                           FeatureCase{"0/MGMT/NCSI/1PPS", {"MGMT", 48, 0}},
                                           FeatureCase{"0/MGMT/NCSI/POE", {"MGMT", 16, 0}},
                                           FeatureCase{"0/LAN1/A_BYPASS_I2C", {"LAN1", 64, 0}},
                                           FeatureCase{"0//LAN1/POE", {"LAN1", 1, 0}},
                                           FeatureCase{"/0/LAN1/POE/", {"LAN1", 1, 0}},
                                           FeatureCase{"0/LAN1/POE/more/fields", {"LAN1", 1, 0}},
                                           FeatureCase{"0/Port A 1/POE", {"Port A 1", 1, 0}},
                                           FeatureCase{"0x/LAN1/POE", {"LAN1", 1, 0}}));

// The name becomes part of the test's name. The entry and the message are strings because two
// entries are assembled at run time from 256 repeated characters.
struct RejectedCase {
    const char *name;
    std::string entry;
    std::string message;
};

// Prints the short name only, which keeps the 256-character entries out of the test listing.
void PrintTo(const RejectedCase &c, std::ostream *os) { *os << c.name; }

class RejectedEntries : public PortEntries, public ::testing::WithParamInterface<RejectedCase> {};

// The entry on line 3 is refused; the one on line 2 stays applied.
TEST_P(RejectedEntries, StopThePassAtTheirLine) {
    const RejectedCase &c = GetParam();
    set_ports({{"Slot 1", 0}, {"Slot 1", 1}});
    std::string content = "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/NA\"\n" + c.entry +
                          "\nFUNCTION/NAME/FEATURE=\"1/LAN2/NA\"\n";
    EXPECT_EQ(run(content, VELM_ERR_CONF_FILE_FORMAT), c.message);
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", 8, 0}, {"", 0, 0}}));
}

// An entry needs at least three non-empty fields: "1/LAN2" has two and "1///" has one.
// "1/MGMT/N/A" has enough, but the slash splits the word and leaves N, which is no feature; the
// accepted spelling is NA. The lambda supplies the test name suffixes, so case names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedEntries,
    ::testing::Values(
        RejectedCase{"two_fields", "FUNCTION/NAME/FEATURE=\"1/LAN2\"",
                     "Wrong FUNCTION/NAME/FEATURE=\" format! FILE line: 3\n"},
        RejectedCase{"empty_value", "FUNCTION/NAME/FEATURE=\"\"", "Wrong FUNCTION/NAME/FEATURE=\" format! FILE line: 3\n"},
        RejectedCase{"slashes_only", "FUNCTION/NAME/FEATURE=\"1///\"",
                     "Wrong FUNCTION/NAME/FEATURE=\" format! FILE line: 3\n"},
        RejectedCase{"n_slash_a", "FUNCTION/NAME/FEATURE=\"1/MGMT/N/A\"", "Not supported feature! FILE line: 3\n"},
        RejectedCase{"lower_case_word", "FUNCTION/NAME/FEATURE=\"1/LAN2/poe\"", "Not supported feature! FILE line: 3\n"},
        RejectedCase{"report_word_ncsi_1pps", "FUNCTION/NAME/FEATURE=\"1/LAN2/NCSI1PPS\"",
                     "Not supported feature! FILE line: 3\n"},
        RejectedCase{"bus_order_two_fields", "FUNCTION/NAME/BUS_ORDER=\"1/LAN2\"",
                     "Wrong FUNCTION/NAME/BUS_ORDER=\" format! FILE line: 3\n"},
        RejectedCase{"panel_name_of_256", "FUNCTION/NAME/FEATURE=\"1/" + std::string(256, 'p') + "/NA\"",
                     "Name longer than 255 characters! FILE line: 3\n"},
        RejectedCase{"bus_order_panel_name_of_256", "FUNCTION/NAME/BUS_ORDER=\"1/" + std::string(256, 'p') + "/H\"",
                     "Name longer than 255 characters! FILE line: 3\n"}),
    [](const ::testing::TestParamInfo<RejectedCase> &p) { return std::string(p.param.name); });

// The upper boundary: 255 characters are stored whole, while the rejected cases show that 256 are
// refused.
TEST_F(PortEntries, APanelNameOf255Fits) {
    set_ports({{"Slot 1", 0}});
    run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/" + std::string(255, 'p') + "/NA\"\n", VELM_OK);
    EXPECT_EQ(named(), (std::vector<Named>{{std::string(255, 'p'), 8, 0}}));
}

const std::string kMismatch =
    "CFG file feature (A_BYPASS) is not matched with Orvane default feature. Slot Name (Slot 1) CFG file line: 2\n"
    "If you want to overwrite please add -F command!\n";

TEST_F(PortEntries, AFeatureAgainstTheCatalogueIsFlaggedAndNotApplied) {
    set_ports({{"Slot 1", 0, FEATURE_POE}});
    // A mismatch is reported but the pass still returns VELM_OK, unlike a format error.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/A_BYPASS\"\n", VELM_OK), kMismatch);
    // The known feature keeps its bit and gains kFeatureMismatch; the panel name from the refused
    // entry is dropped as well.
    EXPECT_EQ(named(), (std::vector<Named>{{"", FEATURE_POE | kFeatureMismatch, 0}}));
}

TEST_F(PortEntries, WithForceTheConfiguredFeatureWins) {
    set_ports({{"Slot 1", 0, FEATURE_POE}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/A_BYPASS\"\n", VELM_OK, true), "");
    // Forcing replaces the old feature outright: neither the POE bit nor the mismatch flag
    // remains, and nothing is printed.
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", FEATURE_A_BYPASS, 0}}));
}

TEST_F(PortEntries, AnAgreeingFeatureNamesThePort) {
    set_ports({{"Slot 1", 0, FEATURE_POE}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/POE\"\n", VELM_OK), "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", FEATURE_POE, 0}}));
}

// The flag a first entry set does not make a second, agreeing entry a mismatch.
TEST_F(PortEntries, ALaterAgreeingEntryIsNotAMismatch) {
    set_ports({{"Slot 1", 0, FEATURE_POE}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/A_BYPASS\"\nFUNCTION/NAME/FEATURE=\"0/LAN2/POE\"\n",
                  VELM_OK),
              kMismatch);
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN2", FEATURE_POE, 0}}));
}

TEST_F(PortEntries, ControllingPortFromTheFile) {
    // The starting control values are the reverse of what the file asks for: the plain word must
    // clear the 1 and "-C" must set the 0. Neither change counts as a feature mismatch.
    set_ports({{"Slot 1", 0, FEATURE_A_BYPASS, 1}, {"Slot 1", 2, FEATURE_A_BYPASS, 0}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/A_BYPASS\"\n"
                  "FUNCTION/NAME/FEATURE=\"2/LAN3/A_BYPASS-C\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", FEATURE_A_BYPASS, 0}, {"LAN3", FEATURE_A_BYPASS, 1}}));
}

TEST_F(PortEntries, EntriesAddressTheirSlotAndFunctionOnly) {
    // The second port checks the function number, the third the slot and the last that a port
    // without a slot name matches nothing. Slot 9 has no port and is passed over silently here,
    // whereas the slot pass treats an unknown SLOT_NAME as an error.
    set_ports({{"Slot 1", 0}, {"Slot 1", 1}, {"Slot 2", 0}, {"", 0}});
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"1/LAN2/POE\"\n"
                  "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/LAN5/NA\"\n"
                  "SLOT_NAME=\"Slot 9\"\nFUNCTION/NAME/FEATURE=\"0/LAN9/NA\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(named(), (std::vector<Named>{{"", 0, 0}, {"LAN2", 1, 0}, {"LAN5", 8, 0}, {"", 0, 0}}));
}

// The feature the first entry stored is the one a later entry must agree with, unless -F.
TEST_F(PortEntries, ALaterEntryOverwritesAnEarlierOne) {
    set_ports({{"Slot 1", 0}});
    const std::string first = "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/POE\"\nSLOT_NAME=\"Slot 1\"\n";
    // The port began with feature 0, so LAN1/POE stored 1. The later POE agrees with that and
    // needs no force.
    EXPECT_EQ(run(first + "FUNCTION/NAME/FEATURE=\"0/LAN7/POE\"\n", VELM_OK), "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN7", 1, 0}}));

    set_ports({{"Slot 1", 0}});
    // NA differs from the stored POE, so this entry needs force to take effect.
    EXPECT_EQ(run(first + "FUNCTION/NAME/FEATURE=\"0/LAN8/NA\"\n", VELM_OK, true), "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN8", 8, 0}}));
}

// A module whose function-0 ports sit on two buses: one feature entry names
// both, bus-order entries tell them apart, "h" meaning the first bus.
TEST_F(PortEntries, BusOrderNamesThePortsOfTwoBuses) {
    // The last two values are bus and bus order: function 0 exists on bus 5 with order 0 and on
    // bus 6 with order 1. The function-1 port on bus 5 must stay unnamed throughout.
    set_ports({{"Slot 1", 0, 0, 0, 5, 0}, {"Slot 1", 1, 0, 0, 5, 0}, {"Slot 1", 0, 0, 0, 6, 1}});
    run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/X/NA\"\n", VELM_OK);
    EXPECT_EQ(named(), (std::vector<Named>{{"X", 8, 0}, {"", 0, 0}, {"X", 8, 0}}));

    // "L" selects order 0 and "H" order 1. These entries change only the panel name; the feature 8
    // set by the previous run remains.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/BUS_ORDER=\"0/LAN1/L\"\nFUNCTION/NAME/BUS_ORDER=\"0/LAN2/H\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", 8, 0}, {"", 0, 0}, {"LAN2", 8, 0}}));

    // "High" selects the second bus just as "H" did, so the word need not be a single letter, but
    // the case of its first letter counts.
    run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/BUS_ORDER=\"0/LAN3/h\"\nFUNCTION/NAME/BUS_ORDER=\"0/LAN4/High\"\n", VELM_OK);
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN3", 8, 0}, {"", 0, 0}, {"LAN4", 8, 0}}));
}

TEST_F(PortEntries, TheSlotPassEntriesAreSkipped) {
    set_ports({{"Slot 1", 0}});
    // The empty CHANGE_NAME and the malformed switch value must give no message here, and the port
    // is still matched under "Slot 1".
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"\"\nPCIe_SW_DEV/RXM_SLOT=\"nonsense\"\n"
                  "FUNCTION/NAME/FEATURE=\"0/LAN1/NA\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(named(), (std::vector<Named>{{"LAN1", 8, 0}}));
}

TEST_F(PortEntries, DebugModeTracesTheSplitting) {
    set_ports({{"Slot 1", 0}});
    g_debug_message_open = 1;
    std::string out = run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/MGMT/NCSI/1PPS\"\n", VELM_OK);
    EXPECT_NE(out.find("Slot 1\n"), std::string::npos) << out;
    // The raw value comes first, then the splitting line, then one token per line. The test
    // searches for this block instead of comparing the whole output, so other trace lines may
    // surround it.
    EXPECT_NE(out.find("0/MGMT/NCSI/1PPS\nSplitting string \"0/MGMT/NCSI/1PPS\" into tokens:\n0\nMGMT\nNCSI\n1PPS\n"),
              std::string::npos)
        << out;
}

}  // namespace
