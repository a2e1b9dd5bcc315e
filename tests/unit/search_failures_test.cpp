// The line that says why the firmware search found no SMBIOS data: each
// source with its first failed open or what it gave instead, and the hint
// to run as root only where rights were missing and the process lacks them.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "smbios/entry_point.h"
#include "smbios/search_failures.h"

namespace {

using velm::smbios::forget_search_failures;
using velm::smbios::no_data_reason;
using velm::smbios::note_open_failure;
using velm::smbios::note_source_failed;
using velm::smbios::open_failures_noted;

class SearchFailures : public ::testing::Test {
protected:
    SearchFailures() { forget_search_failures(); }
    ~SearchFailures() override { forget_search_failures(); }

    // Memory refused with `mem_error`, then the sysfs entry point with `sysfs_error`.
    static void both_refused(int mem_error, int sysfs_error) {
        size_t mark = open_failures_noted();
        note_open_failure("/dev/mem", mem_error);
        note_open_failure("/dev/mem", mem_error);  // the second window, from the EFI address
        note_source_failed(mark, "/dev/mem", VELM_ERR_MMAP);
        mark = open_failures_noted();
        note_open_failure("/sys/firmware/dmi/tables/smbios_entry_point", sysfs_error);
        note_source_failed(mark, "/sys/firmware/dmi/tables", VELM_ERR_MMAP);
    }
};

// Without rights, EACCES; under kernel lockdown /dev/mem gives EPERM even to
// root; a missing file is nothing rights would change.
TEST_F(SearchFailures, AskForRootOnlyWhereRightsWereMissingAndAreNotHeld) {
    struct Case {
        int mem_error;
        int sysfs_error;
        std::string tried;
        bool hint;  // when not root
    };
    for (const Case &c : {
             Case{EACCES, EACCES, "/dev/mem: Permission denied, "
                                  "/sys/firmware/dmi/tables/smbios_entry_point: Permission denied", true},
             Case{EPERM, ENOENT, "/dev/mem: Operation not permitted, "
                                 "/sys/firmware/dmi/tables/smbios_entry_point: No such file or directory", true},
             Case{ENOENT, ENOENT, "/dev/mem: No such file or directory, "
                                  "/sys/firmware/dmi/tables/smbios_entry_point: No such file or directory", false},
         }) {
        forget_search_failures();
        both_refused(c.mem_error, c.sysfs_error);
        const std::string line = "no SMBIOS data: " + c.tried;
        EXPECT_EQ(no_data_reason(false), line + (c.hint ? "; run as root" : ""));
        EXPECT_EQ(no_data_reason(true), line);
    }
}

// A source that opened says what the search made of it; an open that failed
// before its mark is the earlier source's.
TEST_F(SearchFailures, ASourceThatOpenedGivesTheSearchResult) {
    note_open_failure("/sys/firmware/efi/systab", ENOENT);
    size_t mark = open_failures_noted();
    note_source_failed(mark, "/dev/mem", kSmbiosNotFound);
    note_source_failed(mark, "/sys/firmware/dmi/tables", VELM_ERR_SMBIOS_CHECKSUM);
    EXPECT_EQ(no_data_reason(false),
              "no SMBIOS data: /dev/mem: no valid SMBIOS table, /sys/firmware/dmi/tables: wrong entry point checksum");
}

TEST_F(SearchFailures, NothingToSayWithoutAFailedSource) {
    note_open_failure("/dev/mem", EACCES);
    EXPECT_EQ(no_data_reason(false), "");
    note_source_failed(0, "/dev/mem", VELM_ERR_MMAP);
    forget_search_failures();
    EXPECT_EQ(no_data_reason(false), "");
}

}  // namespace
