#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/input_faults.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "modules/module_name_file.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

class ModuleNameFile : public velm::test::MachineTest {
protected:
    eth_device_entry &port(const char *model, uint8_t fun = 0, uint8_t type = 9) {
        eth_device_entry &p = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(p.model, model);
        p.fun = fun;
        p.smbios_type = type;
        return p;
    }
    velm_status read(const std::string &content, std::string *out = nullptr) {
        machine.write_file("rxm_name.cfg", content);
        path_ = machine.path("rxm_name.cfg");
        velm_status rc = 0;
        std::string text = velm::test::capture_stdout([&] { rc = velm_check_RXM_name_file(path_.c_str(), velm::test::machine_state().ports, nullptr); });
        if (out != nullptr) *out = text;
        return rc;
    }
    static std::vector<std::string> listed(const eth_device_entry &p) {
        std::vector<std::string> names;
        for (int k = 0; k < p.listed_model_number; ++k) names.emplace_back(p.listed_models[k]);
        return names;
    }
    std::string path_;
};

// The model gives the prefix once, so the entry RXM-Z316 has to match the part "/Z316". Both
// functions take the feature, but only function 0 gets the controlling mark; function 1 stays at
// 0.
TEST_F(ModuleNameFile, OneEntryNarrowsTheListThroughItsShortForm) {
    eth_device_entry &even = port("RXM-Z313/Z316/Z317", 0);
    eth_device_entry &odd = port("RXM-Z313/Z316/Z317", 1);
    ASSERT_EQ(read("RXM-Z316 A_BYPASS\n"), VELM_OK);
    EXPECT_EQ(listed(even), (std::vector<std::string>{"RXM-Z316"}));
    EXPECT_EQ(even.feature, FEATURE_A_BYPASS);
    EXPECT_EQ(even.bypass_control, 1);
    EXPECT_EQ(odd.feature, FEATURE_A_BYPASS);
    EXPECT_EQ(odd.bypass_control, 0);
}

// L_BYPASS and A_BYPASS disagree, so the feature ends as 0 and even function 0 gets no mark, while
// both names stay listed. The text also holds a comment, a blank line, leading spaces, words after
// the feature, a carriage return and a last line without a line feed; none of them is a fault.
TEST_F(ModuleNameFile, DifferingFeaturesLeaveNone) {
    eth_device_entry &p = port("RXM-Z313/Z316/Z317", 0);
    ASSERT_EQ(read("# fitted modules\n\n  RXM-Z313   L_BYPASS  extra words\r\nRXM-Z317 A_BYPASS"), VELM_OK);
    EXPECT_EQ(listed(p), (std::vector<std::string>{"RXM-Z313", "RXM-Z317"}));
    EXPECT_EQ(p.feature, 0);
    EXPECT_EQ(p.bypass_control, 0);
}

TEST_F(ModuleNameFile, RepeatedNamesAreListedOnce) {
    eth_device_entry &same = port("RXM-Z313/Z316/Z317");
    ASSERT_EQ(read("RXM-Z316 POE\nRXM-Z316 POE\n"), VELM_OK);
    EXPECT_EQ(listed(same), (std::vector<std::string>{"RXM-Z316"}));
    EXPECT_EQ(same.feature, FEATURE_POE);
    // This read meets a port that still holds the name from the first one, and the name is still
    // listed once. The features are compared even between two entries of the same name: POE
    // against NA leaves 0.
    ASSERT_EQ(read("RXM-Z316 POE\nRXM-Z316 NA\n"), VELM_OK);
    EXPECT_EQ(listed(same), (std::vector<std::string>{"RXM-Z316"}));
    EXPECT_EQ(same.feature, 0);
}

// The list holds three names. The fourth is dropped without an error, and since all four entries
// say NA the feature is kept.
TEST_F(ModuleNameFile, AFourthNameIsNotStored) {
    eth_device_entry &p = port("QTEX-Z353/RXM-Z322/Z323/Z324");
    ASSERT_EQ(read("QTEX-Z353 NA\nRXM-Z322 NA\nRXM-Z323 NA\nRXM-Z324 NA\n"), VELM_OK);
    EXPECT_EQ(listed(p), (std::vector<std::string>{"QTEX-Z353", "RXM-Z322", "RXM-Z323"}));
    EXPECT_EQ(p.feature, FEATURE_NA);
}

TEST_F(ModuleNameFile, OnlyCandidateListsOfSystemSlotsChange) {
    eth_device_entry &onboard = port("RXM-Z313/Z316/Z317", 0, 41);
    eth_device_entry &short_name = port("RXM-Z316");
    // A single name without a slash is narrowed too when it is long enough; this one has eleven
    // characters.
    eth_device_entry &catalogue = port("HBCX-Z361KM");
    eth_device_entry &other_family = port("QTEX-Z353/RXM-Z322/Z323");
    ASSERT_EQ(read("RXM-Z316 A_BYPASS\nHBCX-Z361KM NCSI\nQTEX-Z353 A_BYPASS_I2C\n"), VELM_OK);
    EXPECT_EQ(onboard.listed_model_number, 0);
    EXPECT_EQ(onboard.feature, 0);
    EXPECT_EQ(short_name.listed_model_number, 0);  // eight characters: not a candidate list
    EXPECT_EQ(listed(catalogue), (std::vector<std::string>{"HBCX-Z361KM"}));
    EXPECT_EQ(catalogue.feature, FEATURE_NCSI);
    EXPECT_EQ(listed(other_family), (std::vector<std::string>{"QTEX-Z353"}));
    EXPECT_EQ(other_family.feature, FEATURE_A_BYPASS_I2C);
}

TEST_F(ModuleNameFile, EveryFeatureWord) {
    // The codes are written as numbers, not as FEATURE_ constants, so a changed constant fails
    // here. NA and N/A are two spellings of code 8.
    const std::pair<const char *, uint8_t> words[] = {{"A_BYPASS", 2}, {"L_BYPASS", 4}, {"POE", 1}, {"NA", 8},
                                                      {"N/A", 8},      {"NCSI", 16},    {"A_BYPASS_I2C", 64}};
    for (auto [word, code] : words) {
        // Without the reset each pass would add one more port behind those of the earlier words;
        // this way every word meets a table with a single port.
        velm::test::reset_library_state();
        eth_device_entry &p = port("RXM-Z313/Z316/Z317", 1);
        ASSERT_EQ(read(std::string("RXM-Z313 ") + word + "\n"), VELM_OK) << word;
        EXPECT_EQ(p.feature, code) << word;
    }
}

struct BadFileCase {
    const char *name;
    std::string content;
    velm_status result;
    std::string message;  // FILE stands for the path
};

void PrintTo(const BadFileCase &c, std::ostream *os) { *os << c.name; }

class ModuleNameFileErrors : public ModuleNameFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ModuleNameFileErrors, AreReportedWithTheLine) {
    const BadFileCase &c = GetParam();
    eth_device_entry &p = port("RXM-Z313/Z316/Z317");
    std::string out;
    EXPECT_EQ(read(c.content, &out), c.result);
    std::string expected = c.message;
    // The path is known only at run time. Each message must contain FILE: without it find()
    // returns npos and replace() throws.
    expected.replace(expected.find("FILE"), 4, path_);
    EXPECT_EQ(out, expected);
    (void)p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleNameFileErrors,
    ::testing::Values(
        BadFileCase{"tab_separator", "# x\nRXM-Z316\tA_BYPASS\n", VELM_ERR_CONF_FILE_FORMAT,
                    "can't find feature for RXM in FILE file line 2\n"},
        BadFileCase{"name_only", "RXM-Z316\n", VELM_ERR_CONF_FILE_FORMAT, "can't find feature for RXM in FILE file line 1\n"},
        BadFileCase{"1pps_not_accepted", "RXM-Z316 NA\nRXM-Z316 1PPS\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Not supported feature for RXM in FILE line 2\n"},
        BadFileCase{"lower_case_word", "RXM-Z316 a_bypass\n", VELM_ERR_CONF_FILE_FORMAT,
                    "Not supported feature for RXM in FILE line 1\n"},
        BadFileCase{"empty_file", "", VELM_ERR_CONF_FILE_FORMAT, "Can't find RXM NAME in FILE\n"},
        BadFileCase{"comments_only", "# a\n\n   \n", VELM_ERR_CONF_FILE_FORMAT, "Can't find RXM NAME in FILE\n"},
        BadFileCase{"name_too_long", std::string(256, 'n') + " NA\n", VELM_ERR_CONF_FILE_FORMAT,
                    "RXM NAME longer than 255 characters in FILE line 1\n"}),
    [](const ::testing::TestParamInfo<BadFileCase> &p) { return std::string(p.param.name); });

// While an audit reads the file, each faulty line is reported and left
// out, and the lines after it are applied.
TEST_F(ModuleNameFile, AnAuditLeavesOutEachFaultyLine) {
    eth_device_entry &p = port("RXM-Z313/Z316/Z317");
    machine.write_file("rxm_name.cfg", "RXM-Z313\nRXM-Z316 FAST\n# fitted\nRXM-Z317 POE\n" + std::string(256, 'n') +
                                           " NA\n");
    std::string path = machine.path("rxm_name.cfg");
    auto audit_read = [&](velm::audit::Findings *faults) {
        EXPECT_EQ(velm_check_RXM_name_file(path.c_str(), velm::test::machine_state().ports, faults), VELM_OK);
    };
    EXPECT_EQ(velm::test::audited_faults(path, audit_read),
              (std::vector<std::string>{"1 input-file: can't find feature for RXM in FILE file line 1",
                                        "2 input-file: Not supported feature for RXM in FILE line 2",
                                        "5 input-file: RXM NAME longer than 255 characters in FILE line 5"}));
    EXPECT_EQ(listed(p), (std::vector<std::string>{"RXM-Z317"}));
    EXPECT_EQ(p.feature, FEATURE_POE);
}

// A file without any entry is one fault of the file; one whose lines are
// all faulty has said so line by line; a sound file has none.
TEST_F(ModuleNameFile, AnAuditReportsAFileWithoutEntriesOnce) {
    std::string path = machine.path("rxm_name.cfg");
    auto audit_read = [&](velm::audit::Findings *faults) {
        EXPECT_EQ(velm_check_RXM_name_file(path.c_str(), velm::test::machine_state().ports, faults), VELM_OK);
    };
    machine.write_file("rxm_name.cfg", "RXM-Z313 POE\n");
    EXPECT_EQ(velm::test::audited_faults(path, audit_read),
              std::vector<std::string>{});
    machine.write_file("rxm_name.cfg", "# none\n");
    EXPECT_EQ(velm::test::audited_faults(path, audit_read),
              (std::vector<std::string>{"0 input-file: Can't find RXM NAME in FILE"}));
    machine.write_file("rxm_name.cfg", "RXM-Z313\n");
    EXPECT_EQ(velm::test::audited_faults(path, audit_read),
              (std::vector<std::string>{"1 input-file: can't find feature for RXM in FILE file line 1"}));
}

TEST_F(ModuleNameFile, EarlierLinesStayAppliedAfterAnError) {
    eth_device_entry &p = port("RXM-Z313/Z316/Z317");
    EXPECT_EQ(read("RXM-Z313 POE\nbroken\n"), VELM_ERR_CONF_FILE_FORMAT);
    EXPECT_EQ(listed(p), (std::vector<std::string>{"RXM-Z313"}));
}

TEST_F(ModuleNameFile, MissingFileAndNoPath) {
    std::string missing = machine.path("none.cfg");
    EXPECT_EQ(velm::test::capture_stdout([&] { EXPECT_EQ(velm_check_RXM_name_file(missing.c_str(), velm::test::machine_state().ports, nullptr), VELM_ERR_OPEN_FILE); }),
              "Error: Open file " + missing + " failed.\n");
    EXPECT_EQ(velm_check_RXM_name_file(nullptr, velm::test::machine_state().ports, nullptr), VELM_OK);
}

}  // namespace
