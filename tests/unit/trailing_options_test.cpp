/*
 * Runs command lines through the option peeler, which takes known options and their values off the
 * end of the line, and checks what is left and what was stored. Results land in library globals,
 * so the fixture resets them before and after each test. A test that peels several times without a
 * reset in between carries the state of one call into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_contents.h"
#include "cli/trailing_options.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"

namespace {

struct Peeled {
    PeelResult result;
    int count;
};

class TrailingOptions : public ::testing::Test {
protected:
    void SetUp() override { velm::test::reset_library_state(); }
    void TearDown() override { velm::test::reset_library_state(); }

    // The peeler lowers the count it is given, so the count returned is the number of words left,
    // program name included. The words and the pointers to them are members, which keeps them
    // valid after the return, until the next call replaces them.
    Peeled peel(std::vector<std::string> words) {
        words.insert(words.begin(), "velm");
        storage_ = words;
        argv_.clear();
        // The pointers lead into the strings of storage_, so storage_ must not change once this
        // loop has run.
        for (std::string &w : storage_) argv_.push_back(w.data());
        // A closing null pointer, as main gets it; the count leaves it out.
        argv_.push_back(nullptr);
        int count = static_cast<int>(storage_.size());
        PeelResult result = peel_trailing_options(argv_.data(), count);
        return {result, count};
    }

    std::vector<std::string> storage_;
    std::vector<char *> argv_;
};

TEST_F(TrailingOptions, OnePassTakesOptionsInTableOrder) {
    // -config is tested first, then -legacy sees the shortened line.
    Peeled p = peel({"-a", "-legacy", "-config", "velm.cfg"});
    // What stays is "velm" and "-a".
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(g_config_flag, 1);
    EXPECT_STREQ(g_config_file_name, "velm.cfg");
    EXPECT_EQ(g_legacy_flag, 1);
}

TEST_F(TrailingOptions, ASecondPassTakesWhatTheFirstCouldNotSee) {
    // While "-legacy" is the last word, "-config" is not in the place before a single last value,
    // so the first pass takes only "-legacy". The second pass then finds "-config velm.cfg" at the
    // end and leaves "velm -d eth0", three words.
    Peeled p = peel({"-d", "eth0", "-config", "velm.cfg", "-legacy"});
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(g_config_flag, 1);
    EXPECT_EQ(g_legacy_flag, 1);
}

TEST_F(TrailingOptions, ValuesMustBeTheLastWords) {
    // The last word, "eth0", is neither an option nor the value of one, so peeling stops at once
    // and all four words stay.
    Peeled p = peel({"-d", "-legacy", "eth0"});
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(g_legacy_flag, 0);
}

TEST_F(TrailingOptions, TheProgramNameIsNeverAnOption) {
    EXPECT_EQ(peel({"-legacy"}).count, 1);
    EXPECT_EQ(g_legacy_flag, 1);
    velm::test::reset_library_state();
    // Word 0 would be "-config" for a two-word line; only word 1 counts.
    EXPECT_EQ(peel({"-F"}).count, 1);
}

TEST_F(TrailingOptions, EveryOptionAndItsValues) {
    Peeled p = peel({"-a", "-novlan", "-ML", "2", "-diag", "/root/a", "/root/b", "-vm", "-sort_slotname",
                     "-smbios_cfg", "smbios.cfg", "-sys_RXM_cfg", "rxm_name.cfg", "-F", "-legacy", "-config",
                     "velm.cfg"});
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(g_config_flag, 1);
    EXPECT_EQ(g_legacy_flag, 1);
    EXPECT_EQ(g_force_flag, 1);
    EXPECT_EQ(g_RXM_name_flag, 1);
    EXPECT_STREQ(g_RXM_name_file_name, "rxm_name.cfg");
    EXPECT_EQ(g_smbios_flag, 1);
    EXPECT_STREQ(g_smbios_file_name, "smbios.cfg");
    EXPECT_EQ(g_sort_slotname, 1);
    EXPECT_EQ(g_vm_bypass, 1);
    EXPECT_EQ(g_diag, 1);
    EXPECT_STREQ(g_entry_point_file, "/root/a");
    EXPECT_STREQ(g_dmi_file, "/root/b");
    // This comes from "-ML 2"; the line has no debug option of its own.
    EXPECT_EQ(g_debug_message_open, 1);
    EXPECT_EQ(g_novlan, 1);
}

// The options of captures, and the files a capture copies: those the
// library reads, not the machine -root names.
TEST_F(TrailingOptions, CaptureOptionsAndTheFilesACaptureCopies) {
    Peeled p = peel({"-a", "-dmi_dump", "d.bin", "-root", "c.tar.gz", "-compare", "-diag", "e.bin", "t.bin",
                     "-config", "v.cfg"});
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(g_dmi_dump, 1);
    EXPECT_STREQ(g_dmi_dump_file, "d.bin");
    EXPECT_EQ(g_root_flag, 1);
    EXPECT_STREQ(g_root_name, "c.tar.gz");
    EXPECT_EQ(g_compare_flag, 1);
    std::vector<std::string> copies;
    for (const NamedInputFile &file : named_input_files()) {
        copies.push_back(std::string(file.path) + " " + velm::capture::copy_name({file.option, file.value, file.values, file.path}));
    }
    // The list has an order of its own: "-dmi_dump" comes first on the line but last here. An
    // option with two files numbers its copies, "-1" and "-2", and the "-root" name is left out.
    EXPECT_EQ(copies, (std::vector<std::string>{"v.cfg files/config", "e.bin files/diag-1", "t.bin files/diag-2",
                                                "d.bin files/dmi_dump"}));
    // Put back by the test itself, so that no later test starts with a root or a comparison asked
    // for.
    g_root_flag = 0;
    g_compare_flag = 0;
    g_root_name[0] = '\0';
}

TEST_F(TrailingOptions, RepeatedOptionsAreAllPeeledAndTheLeftmostFileWins) {
    // Peeling goes from right to left, so "second.cfg" is stored first and "first.cfg" then
    // replaces it.
    Peeled p = peel({"-a", "-config", "first.cfg", "-legacy", "-config", "second.cfg", "-legacy"});
    EXPECT_EQ(p.count, 2);
    EXPECT_STREQ(g_config_file_name, "first.cfg");
}

TEST_F(TrailingOptions, MessageLevelTakesTheLeadingInteger) {
    peel({"-a", "-ML", "0x2"});  // leading integer 0
    EXPECT_EQ(g_error_message_open, 0);
    EXPECT_EQ(g_debug_message_open, 0);
    peel({"-a", "-ML", "2abc"});
    EXPECT_EQ(g_debug_message_open, 1);
    peel({"-a", "-ML", "none"});  // no integer: 0
    EXPECT_EQ(g_error_message_open, 0);
    std::string out = velm::test::capture_stdout([&] { peel({"-a", "-ML", "99999999999999999999"}); });
    EXPECT_EQ(out, "Error: Parameter msg_level out of range.\n");
    // The call before left this flag at 0, so the 1 shows that a number out of range turns error
    // messages on.
    EXPECT_EQ(g_error_message_open, 1);
}

TEST_F(TrailingOptions, AFileNameOf255CharactersFitsAndOneMoreIsRefused) {
    // With its closing null, a name of 255 characters fills 256 bytes.
    std::string fits(255, 'f');
    EXPECT_EQ(peel({"-a", "-config", fits}).result, PeelResult::ok);
    EXPECT_EQ(std::string(g_config_file_name), fits);

    velm::test::reset_library_state();
    Peeled p = peel({"-a", "-smbios_cfg", std::string(256, 's')});
    EXPECT_EQ(p.result, PeelResult::file_name_too_long);
    EXPECT_EQ(g_smbios_flag, 0);
    EXPECT_STREQ(g_smbios_file_name, "");

    velm::test::reset_library_state();
    // The first name would fit, but one overlong name refuses the whole option, and its flag stays
    // 0.
    EXPECT_EQ(peel({"-a", "-diag", "/root/a", std::string(300, 'd')}).result, PeelResult::file_name_too_long);
    EXPECT_EQ(g_diag, 0);
}

}  // namespace
