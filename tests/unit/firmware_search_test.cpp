// Where velm_open finds the firmware's slot records: the legacy BIOS window
// of dev/mem, the address in the EFI system table, the sysfs copies, or the
// two -diag files; and what the slot table holds afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/fake_smbios.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;
using velm::test::Checksum;
using velm::test::end_of_table;
using velm::test::entry_point;
using velm::test::EntryForm;
using velm::test::kLegacyWindow;
using velm::test::onboard_device;
using velm::test::other_structure;
using velm::test::place_in_memory;
using velm::test::place_in_sysfs;
using velm::test::smbios_table;
using velm::test::system_slot;
using velm::test::write_diag_files;
using velm::test::write_efi_systab;
using velm::test::write_physical_memory;

// A copy of one entry of the library's slot table. It owns its strings, so a vector of these stays
// usable after a later open has rewritten the table. The defaulted comparison covers both names,
// so a wrong source_name alone fails a test.
struct Slot {
    uint8_t type, bus, dev, fun;
    std::string name;
    std::string source_name;
    bool operator==(const Slot &) const = default;
};

// The casts keep uint8_t from being streamed as a character. The type goes out before std::hex is
// set, so it reads in decimal and the address in hex: the second entry of kSlotsA prints as {41
// 0:19.0 'LAN A' source 'LAN A'}.
void PrintTo(const Slot &s, std::ostream *os) {
    *os << "{" << int(s.type) << " " << std::hex << int(s.bus) << ":" << int(s.dev) << "." << int(s.fun) << " '" << s.name
        << "' source '" << s.source_name << "'}";
}

std::vector<Slot> slot_table() {
    std::vector<Slot> slots;
    for (uint32_t i = 0; i < velm::test::machine_state().slots.size(); ++i) {
        const smbios_slot_entry &e = velm::test::slot_at(i);
        slots.push_back({e.type, e.bus, e.dev, e.fun, e.slot_name, e.source_slot_name});
    }
    return slots;
}

// Two tables that tell apart which one was used. A's names carry blanks
// that the search trims.
const std::vector<uint8_t> kTableA =
    smbios_table({other_structure(0, {"Firmware Vendor", "1.2"}, 0x18), system_slot(" \tSlot A ", 0x03, 0x00, 0),
                  onboard_device("LAN A\r\n", 0x00, 0x19, 0), end_of_table()});
// What table A must give: two of its four structures become entries, the first and the last leave
// nothing. Both names are expected in their trimmed form.
const std::vector<Slot> kSlotsA{{9, 0x03, 0x00, 0, "Slot A", "Slot A"}, {41, 0x00, 0x19, 0, "LAN A", "LAN A"}};
const std::vector<uint8_t> kTableB = smbios_table({system_slot("Slot B", 0x5e, 0x00, 0), end_of_table()});
const std::vector<Slot> kSlotsB{{9, 0x5e, 0x00, 0, "Slot B", "Slot B"}};

// A table whose last string set runs into the limit.
std::vector<uint8_t> unterminated(const std::vector<uint8_t> &table) {
    std::vector<uint8_t> t = table;
    // Opens one more structure behind everything the given table holds: type 9, length 0x11, a
    // handle of zero, and string number 1 in the fifth byte.
    t.insert(t.end(), {0x09, 0x11, 0x00, 0x00, 0x01});
    // Five bytes are there already, so 12 zeros fill the formatted part to the declared 0x11 (17)
    // bytes.
    t.resize(t.size() + 12, 0);
    // The string has neither its own NUL nor the one that closes the set, so the table's length is
    // reached in the middle of it.
    t.insert(t.end(), {'x', 'y'});
    return t;
}

const std::string kAbnormal = "SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n";

constexpr uint64_t kLowTable = 0x000E1000;
// This address needs 33 bits, so only the v3 entry point, with its 64-bit table address, can carry
// it. Cut to 32 bits it would become 0x20000000, where no table lies.
constexpr uint64_t kHighTable = 0x1'2000'0000;

// Shared base of the tests here. Each one lays out its machine first and opens the library
// afterwards, since the search runs during the open.
class SmbiosSearch : public velm::test::MachineTest {
protected:
    // velm_open with its error lines; the tables are what the tests look at.
    std::string open_library() {
        // The open has to succeed in every test that uses this helper, even where no slot record
        // is found or a table is abnormal. Failures of the search show only in the returned text
        // and in the slot table.
        return capture_stdout([] { EXPECT_EQ(velm_open(), VELM_OK); });
    }
};

struct FormCase {
    const char *name;
    EntryForm form;
};
void PrintTo(const FormCase &c, std::ostream *os) { *os << c.name; }
const auto kBothForms = ::testing::Values(FormCase{"v2", EntryForm::v2}, FormCase{"v3", EntryForm::v3});

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one the fixture already has.
class LegacyWindow : public SmbiosSearch, public ::testing::WithParamInterface<FormCase> {};

TEST_P(LegacyWindow, TheTableIsFoundAndItsNamesTidied) {
    // Offset 0x5a30 is a multiple of 16, which the scan needs in order to look there at all.
    place_in_memory(machine, kLegacyWindow + 0x5a30, GetParam().form, kLowTable, kTableA);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), kSlotsA);
}

INSTANTIATE_TEST_SUITE_P(Forms, LegacyWindow, kBothForms);

TEST_F(SmbiosSearch, AnEfiAddressAbove4GiBIsUsedAtFullWidth) {
    // A window full of zeros can be mapped but holds no anchor, so the legacy scan runs to its end
    // and the search moves on to the systab.
    write_physical_memory(machine, kLegacyWindow, std::vector<uint8_t>(0x10000, 0));
    // Not on a page boundary, to show the window is mapped from the page below.
    place_in_memory(machine, 0x1'0000'0a20, EntryForm::v3, kHighTable, kTableA);
    // The SMBIOS3 value has to match the address used above. A reader that kept 32 bits would look
    // at 0xa20 and find nothing.
    write_efi_systab(machine, "ACPI20=0x1f77d014\nACPI=0x1f77d000\nSMBIOS3=0x100000a20\n");
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), kSlotsA);
}

TEST_F(SmbiosSearch, TheSysfsCopiesAreTheLastResort) {
    // Neither dev/mem nor a systab is written, so both memory methods have failed before the sysfs
    // files are tried.
    place_in_sysfs(machine, EntryForm::v3, kTableA);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), kSlotsA);
}

TEST_F(SmbiosSearch, WithoutAnySourceTheOpenStillSucceeds) {
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0", {}, "00:11:22:33:44:55");
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), std::vector<Slot>{});
    EXPECT_EQ(g_velm_init, 0);
}

TEST_F(SmbiosSearch, SysfsNeedsBothFiles) {
    place_in_sysfs(machine, EntryForm::v3, kTableA);
    // The entry point file stays. Without the table beside it the method gives no entries, and the
    // open reports no error for that.
    machine.remove("sys/firmware/dmi/tables/DMI");
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), std::vector<Slot>{});
}

TEST_F(SmbiosSearch, AWrongIntermediateChecksumDoesNotStopTheScan) {
    // This entry point names a good table B, written below, so its checksum is the only ground for
    // passing it over. Had it been accepted, the result would be kSlotsB.
    write_physical_memory(machine, kLegacyWindow + 0x100,
                          entry_point(EntryForm::v2, kLowTable, static_cast<uint32_t>(kTableB.size()),
                                      Checksum::wrong_intermediate));
    // The valid entry point lies higher in the window and names a table 0x1000 further on, clear
    // of table B. Reaching it proves that the scan went on after the error line.
    place_in_memory(machine, kLegacyWindow + 0x8000, EntryForm::v2, kLowTable + 0x1000, kTableA);
    write_physical_memory(machine, kLowTable, kTableB);
    EXPECT_EQ(open_library(), "SMBIOS entry point structure intermediate checksum is NOT 0!\n");
    EXPECT_EQ(slot_table(), kSlotsA);
}

class BothAnchors : public SmbiosSearch, public ::testing::WithParamInterface<FormCase> {};

TEST_P(BothAnchors, TheLowerOneWins) {
    EntryForm lower = GetParam().form;
    // The upper entry point takes the other form, so the two parameters cover both orders.
    // Position alone decides, and a 3.x entry point gets no preference.
    EntryForm upper = lower == EntryForm::v2 ? EntryForm::v3 : EntryForm::v2;
    place_in_memory(machine, kLegacyWindow + 0x4000, lower, kLowTable, kTableA);
    // The distance of 0x20 is two scan steps and leaves room for the longer form, the 31 bytes of
    // v2, so the two entry points do not overlap.
    place_in_memory(machine, kLegacyWindow + 0x4020, upper, kLowTable + 0x1000, kTableB);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), kSlotsA);
}

INSTANTIATE_TEST_SUITE_P(LowerForm, BothAnchors, kBothForms);

struct SystabCase {
    const char *name;
    std::string systab;
    std::vector<Slot> slots;
};
void PrintTo(const SystabCase &c, std::ostream *os) { *os << c.name; }

class SystabOrder : public SmbiosSearch, public ::testing::WithParamInterface<SystabCase> {};

TEST_P(SystabOrder, TheFirstSmbiosLineDecides) {
    // Both addresses hold a valid entry point in every case. The slots found then tell which
    // systab line was followed: A for SMBIOS, B for SMBIOS3.
    place_in_memory(machine, 0x7f800000, EntryForm::v2, kLowTable, kTableA);
    place_in_memory(machine, 0x1'4000'0000, EntryForm::v3, kHighTable, kTableB);
    write_efi_systab(machine, GetParam().systab);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), GetParam().slots);
}

// The first two cases swap the lines to show that order counts and not the SMBIOS version. In
// without_0x the digits are still read as hex, giving 0x140000000. The last systab ends without a
// newline, and its final line must be read all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystabOrder,
    ::testing::Values(SystabCase{"smbios_first", "ACPI=0x1f77d000\nSMBIOS=0x7f800000\nSMBIOS3=0x140000000\n", kSlotsA},
                      SystabCase{"smbios3_first", "SMBIOS3=0x140000000\nSMBIOS=0x7f800000\n", kSlotsB},
                      SystabCase{"without_0x", "SMBIOS3=140000000\n", kSlotsB},
                      // Keys are taken at the start of a line only, in upper case.
                      SystabCase{"not_at_line_start", " SMBIOS3=0x140000000\nsmbios=0x7f800000\nSMBIOS=0x7f800000", kSlotsA}));

TEST_F(SmbiosSearch, AnAbnormalTableInMemoryHandsOverToTheNextMethod) {
    // The two good structures of table A come before the broken one, so the walk has entries in
    // hand when it fails. They must be gone from the result, which holds table B alone.
    place_in_memory(machine, kLegacyWindow, EntryForm::v3, kLowTable, unterminated(kTableA));
    place_in_sysfs(machine, EntryForm::v2, kTableB);
    EXPECT_EQ(open_library(), kAbnormal);
    EXPECT_EQ(slot_table(), kSlotsB);
}

TEST_F(SmbiosSearch, AnAbnormalLastTableKeepsItsEntriesUntidied) {
    // No further method follows sysfs, so what the walk gathered stays. The names keep their
    // blanks and line ends and the source names stay empty, as the tidying that a good table gets
    // has not been done.
    place_in_sysfs(machine, EntryForm::v3, unterminated(kTableA));
    EXPECT_EQ(open_library(), kAbnormal);
    EXPECT_EQ(slot_table(), (std::vector<Slot>{{9, 0x03, 0x00, 0, " \tSlot A ", ""}, {41, 0x00, 0x19, 0, "LAN A\r\n", ""}}));
}

TEST_F(SmbiosSearch, ATableBeyondTheEndOfTheMemoryImageIsNotMapped) {
    // The entry point names a table past the end of dev/mem.
    write_physical_memory(machine, kLegacyWindow + 0x20, entry_point(EntryForm::v3, 0x4000'0000, 0x1000));
    EXPECT_EQ(search_memory_window(kLegacyWindow, velm::test::machine_state().slots), VELM_ERR_MMAP);
    place_in_sysfs(machine, EntryForm::v3, kTableB);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), kSlotsB);
}

// A 3.x entry point gives the table's maximum size, up to 4 GiB. Beyond
// 1 MiB the table is not mapped from memory (nor walked there); the search
// goes on as after any mapping failure, and the sysfs copy, whose size is
// the table's own, is used. The memory image is made long enough to hold
// the whole length, so only the limit refuses it.
struct TableLengthCase {
    const char *name;
    uint32_t length;
    // True when the length is within the limit, so table A comes from memory. Otherwise the sysfs
    // copy supplies table B.
    bool from_memory;
};
void PrintTo(const TableLengthCase &c, std::ostream *os) { *os << c.name; }

class MemoryTableLength : public SmbiosSearch, public ::testing::WithParamInterface<TableLengthCase> {};

TEST_P(MemoryTableLength, ALongerTableIsLeftToTheSysfsCopy) {
    const TableLengthCase &c = GetParam();
    write_physical_memory(machine, kLowTable, kTableA);
    write_physical_memory(machine, kLowTable + c.length - 1, {0});
    write_physical_memory(machine, kLegacyWindow + 0x40, entry_point(EntryForm::v3, kLowTable, c.length));
    place_in_sysfs(machine, EntryForm::v2, kTableB);
    g_error_message_open = 0;
    EXPECT_EQ(search_memory_window(kLegacyWindow, velm::test::machine_state().slots), c.from_memory ? VELM_OK : VELM_ERR_MMAP);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), c.from_memory ? kSlotsA : kSlotsB);
}

// The limit is inclusive: 0x100000 (1048576) bytes are still mapped and one byte more is not.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryTableLength,
                         ::testing::Values(TableLengthCase{"exact", static_cast<uint32_t>(kTableA.size()), true},
                                           TableLengthCase{"one_MiB", 0x100000, true},
                                           TableLengthCase{"one_MiB_and_a_byte", 0x100001, false}));

TEST_F(SmbiosSearch, AMaximumSizeOf4GiBIsNotMapped) {
    write_physical_memory(machine, kLowTable, kTableA);
    write_physical_memory(machine, kLegacyWindow, entry_point(EntryForm::v3, kLowTable, 0xFFFFFFFF));
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(search_memory_window(kLegacyWindow, velm::test::machine_state().slots), VELM_ERR_MMAP); });
    EXPECT_EQ(out,
              "entry_v3\n"
              "structure table lenght: 4294967295\n"
              "structure table address: e1000\n"
              "structure table longer than 1048576 bytes, not mapped\n");
}

struct ScanCase {
    const char *name;
    uint64_t offset;  // of the entry point in the window
    Checksum checksum;
    velm_status result;
};
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

class LegacyScan : public SmbiosSearch, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(LegacyScan, CandidatesEvery16BytesUpTo0xFFE0) {
    const ScanCase &c = GetParam();
    write_physical_memory(machine, kLowTable, kTableB);
    write_physical_memory(machine, kLegacyWindow + c.offset,
                          entry_point(EntryForm::v3, kLowTable, static_cast<uint32_t>(kTableB.size()), c.checksum));
    g_error_message_open = 0;
    EXPECT_EQ(search_memory_window(kLegacyWindow, velm::test::machine_state().slots), c.result);
}

// With a bad checksum at 0x100 the scan continues, and the last candidate, which has no anchor,
// sets the result to kSmbiosNotFound. The checksum code survives only when the bad entry point is
// itself the last candidate.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyScan,
    ::testing::Values(ScanCase{"first_candidate", 0x0, Checksum::good, VELM_OK},
                      ScanCase{"last_candidate", 0xFFE0, Checksum::good, VELM_OK},
                      ScanCase{"past_the_last_candidate", 0xFFF0, Checksum::good, kSmbiosNotFound},
                      ScanCase{"between_candidates", 0x108, Checksum::good, kSmbiosNotFound},
                      // Without a valid one the result is the last candidate's.
                      ScanCase{"bad_checksum_at_the_last_candidate", 0xFFE0, Checksum::wrong,
                               VELM_ERR_SMBIOS_CHECKSUM},
                      ScanCase{"bad_checksum_lower_down", 0x100, Checksum::wrong, kSmbiosNotFound}));

TEST_F(SmbiosSearch, MemorySearchCodesWhenNothingIsThere) {
    EXPECT_EQ(search_memory(velm::test::machine_state().slots), kSmbiosNoSystab);  // no dev/mem, no systab
    write_efi_systab(machine, "ACPI=0x1f77d000\n");
    EXPECT_EQ(search_memory(velm::test::machine_state().slots), VELM_ERR_MMAP);  // the legacy scan's code
    write_physical_memory(machine, kLegacyWindow, {});
    EXPECT_EQ(search_memory(velm::test::machine_state().slots), kSmbiosNotFound);
}

TEST_F(SmbiosSearch, TraceOfAFallThroughToSysfs) {
    write_physical_memory(machine, 0x1'0000'0000, std::vector<uint8_t>(16, 0));
    write_efi_systab(machine, "ACPI20=0x1f77d014\nSMBIOS3=0x100000000\nSMBIOS=0x1f520000\n");
    place_in_sysfs(machine, EntryForm::v3, smbios_table({system_slot(" S1 ", 1, 2, 3)}));
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(search_slot_records({}, velm::test::machine_state().slots), VELM_OK); });
    EXPECT_EQ(out,
              "mem\n"
              "Can't find by legacy method.\n"
              "ACPI20=0x1f77d014\n"
              "SMBIOS3=0x100000000\n"
              "100000000\n"
              "From /sys/firmware/efi/systab\n"
              "Can't find by UEFI systab!\n"
              "/sys/firmware/dmi/tables/smbios_entry_point is found.\n"
              "/sys/firmware/dmi/tables/DMI is found.\n"
              "sysfs\n"
              "entry_v3\n"
              "structure table lenght: 23\n"
              "structure table address: 7f8e1000\n"
              "type 9\nstr_offset 0x11\nj 0x04\nlength 0x17\nsum 23\n"
              "velm_system_environment_info.eth_smbios_t9_t41_number 1\n"
              "check head char of ! S1 !\nremove head 1 char !S1 !\n"
              "check tail char of !S1 !\nremove tail 1 char !S1!\n"
              "S1\n"
              "bus 1 dev 2 fun 3\n");
}

TEST_F(SmbiosSearch, TraceWhenEveryMethodFails) {
    place_in_sysfs(machine, EntryForm::v3, kTableA);
    machine.remove("sys/firmware/dmi/tables/smbios_entry_point");
    g_debug_message_open = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(search_slot_records({}, velm::test::machine_state().slots), kSmbiosNoSystab); });
    EXPECT_EQ(out,
              "mem\n"
              "Can't find by legacy method.\n"
              "Can't open /sys/firmware/efi/systab\n"
              "/sys/firmware/dmi/tables/smbios_entry_point is NOT found.\n");
}

// Which source fills the table: -diag, else -smbios_cfg, else the firmware unless -vm.
struct PrecedenceCase {
    const char *name;
    // The three switches of a case. The files behind them are written and named every time, so
    // only the switches differ between cases.
    bool diag, smbios_cfg, vm;
    std::vector<Slot> slots;
};
void PrintTo(const PrecedenceCase &c, std::ostream *os) { *os << c.name; }

class SourcePrecedence : public SmbiosSearch, public ::testing::WithParamInterface<PrecedenceCase> {};

const std::vector<Slot> kOverrideSlots{{9, 0x00, 0x1c, 0, "Override", "Override"}};

TEST_P(SourcePrecedence, OneSourceOnly) {
    const PrecedenceCase &c = GetParam();
    // Each source holds different slots: table A in memory, table B in the -diag files and
    // Override in the configuration file. The result names the source, and a mixture of two would
    // fail.
    place_in_memory(machine, kLegacyWindow, EntryForm::v3, kLowTable, kTableA);
    auto [entry_file, table_file] = write_diag_files(machine, EntryForm::v2, kTableB);
    machine.write_file("smbios.cfg", "TYPE=\"9\"\nNAME=\"Override\"\nBUS:DEV.FUN=\"00:1c.0\"\n");
    g_diag = c.diag;
    velm::text::copy_text(g_entry_point_file, entry_file);
    velm::text::copy_text(g_dmi_file, table_file);
    g_smbios_flag = c.smbios_cfg;
    velm::text::copy_text(g_smbios_file_name, machine.path("smbios.cfg"));
    g_vm_bypass = c.vm;
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), c.slots);
}

// The vm switch keeps only the firmware search from running: alone it leaves the table empty,
// while combined with either file source it changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, SourcePrecedence,
                         ::testing::Values(PrecedenceCase{"firmware", false, false, false, kSlotsA},
                                           PrecedenceCase{"vm", false, false, true, {}},
                                           PrecedenceCase{"smbios_cfg", false, true, false, kOverrideSlots},
                                           PrecedenceCase{"vm_with_smbios_cfg", false, true, true, kOverrideSlots},
                                           PrecedenceCase{"diag", true, false, false, kSlotsB},
                                           PrecedenceCase{"diag_before_smbios_cfg", true, true, false, kSlotsB},
                                           PrecedenceCase{"diag_with_vm", true, false, true, kSlotsB}));

// With -diag nothing else is tried: a failure leaves the table empty even
// though the machine's memory holds a good table.
struct DiagCase {
    const char *name;
    std::vector<uint8_t> entry;      // the entry point file, empty for none
    bool table_file;
    std::string out;                 // ENTRY and TABLE stand for the two paths
};
void PrintTo(const DiagCase &c, std::ostream *os) { *os << c.name; }

class DiagFailure : public SmbiosSearch, public ::testing::WithParamInterface<DiagCase> {};

std::string replaced(std::string text, const std::string &word, const std::string &with) {
    // The search resumes behind the inserted text, so a replacement that contains the word is not
    // replaced again. The word must not be empty, as an empty one matches at every position and
    // the loop would not end.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size())) {
        text.replace(at, word.size(), with);
    }
    return text;
}

TEST_P(DiagFailure, NothingElseIsTried) {
    const DiagCase &c = GetParam();
    // Memory and sysfs both hold a good table A, so any fallback would show up as kSlotsA.
    place_in_memory(machine, kLegacyWindow, EntryForm::v3, kLowTable, kTableA);
    place_in_sysfs(machine, EntryForm::v3, kTableA);
    if (!c.entry.empty()) machine.write_bytes("entry_point.bin", c.entry);
    if (c.table_file) machine.write_bytes("dmi.bin", kTableB);
    g_diag = 1;
    velm::text::copy_text(g_entry_point_file, machine.path("entry_point.bin"));
    velm::text::copy_text(g_dmi_file, machine.path("dmi.bin"));
    EXPECT_EQ(open_library(),
              replaced(replaced(c.out, "ENTRY", machine.path("entry_point.bin")), "TABLE", machine.path("dmi.bin")));
    EXPECT_EQ(slot_table(), std::vector<Slot>{});
}

// Puts zeros ahead of the bytes. An offset of 16 is where a scan of the legacy window would look
// next, but in a -diag file only byte 0 counts.
std::vector<uint8_t> at_offset(std::vector<uint8_t> bytes, size_t offset) {
    bytes.insert(bytes.begin(), offset, 0);
    return bytes;
}

std::vector<uint8_t> cut_to(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Built from kTableB, which has to stay defined above it, as objects in one source file are
// initialised in order. The table address has no effect with -diag, where the table comes from its
// own file.
const std::vector<uint8_t> kEntryB = entry_point(EntryForm::v2, kLowTable, static_cast<uint32_t>(kTableB.size()));

// Each case breaks one thing and leaves the rest good. The short file has 0x1E (30) bytes, one
// less than a v2 entry point. The leading 1 or 2 in the text tells which of the two files could
// not be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiagFailure,
    ::testing::Values(
        DiagCase{"no_entry_point_file", {}, true, "1Can't get ENTRY\n"},
        DiagCase{"entry_point_not_at_byte_0", at_offset(kEntryB, 16), true, "Can't find SMBIOS!\n"},
        DiagCase{"entry_point_file_too_short", cut_to(kEntryB, 0x1E), true, "Can't find SMBIOS!\n"},
        DiagCase{"checksum_wrong",
                 entry_point(EntryForm::v3, kLowTable, static_cast<uint32_t>(kTableB.size()), Checksum::wrong), true,
                 "SMBIOS3 entry point structure checksum is NOT 0!\n"},
        DiagCase{"no_table_file", kEntryB, false, "2Can't get TABLE\n"}));

TEST_F(SmbiosSearch, DiagWalksTheSmallerOfEntryLengthAndFileSize) {
    std::vector<uint8_t> table = smbios_table({system_slot("S1", 1, 0, 0), system_slot("S2", 2, 0, 0)});
    // The length of one structure here: 0x11 formatted bytes, then "S1" and two NULs, 21 in all.
    // The table is two of these with no end-of-table structure, so only the length can stop the
    // walk.
    const size_t first = 0x11 + 4;
    g_diag = 1;
    velm::text::copy_text(g_entry_point_file, machine.path("ep"));
    velm::text::copy_text(g_dmi_file, machine.path("dmi"));

    // The entry point's length covers only the first structure.
    machine.write_bytes("ep", entry_point(EntryForm::v3, 0, static_cast<uint32_t>(first)));
    machine.write_bytes("dmi", table);
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), (std::vector<Slot>{{9, 1, 0, 0, "S1", "S1"}}));

    // The file is shorter than the entry point says.
    machine.write_bytes("ep", entry_point(EntryForm::v3, 0, 0x10000));
    // The file now ends after the first structure while the entry point claims 0x10000 bytes, so
    // the file's size has to be the bound. The second open must also replace the earlier entry, as
    // the table is expected to hold one and not two.
    machine.write_bytes("dmi", std::vector<uint8_t>(table.begin(), table.begin() + first));
    EXPECT_EQ(open_library(), "");
    EXPECT_EQ(slot_table(), (std::vector<Slot>{{9, 1, 0, 0, "S1", "S1"}}));
}

// As in memory, a table longer than any firmware writes is not read at all;
// one of 1 MiB is. The length that counts is the smaller of the entry
// point's and the file's.
TEST_F(SmbiosSearch, DiagTableLongerThan1MiBIsNotRead) {
    std::vector<uint8_t> table = smbios_table({system_slot("S1", 1, 0, 0), end_of_table()});
    g_diag = 1;
    velm::text::copy_text(g_entry_point_file, machine.path("ep"));
    velm::text::copy_text(g_dmi_file, machine.path("dmi"));
    struct Case {
        uint32_t entry_length;
        size_t file_size;
        bool read;
    };
    // The smaller length is 0x100000 in the first two cases, which is read, then 0x100001 and
    // 0x20000000, which are not. The second case shows that a huge length in the entry point does
    // no harm when the file is short enough.
    for (const Case &c : {Case{0x100000, 0x100000, true}, Case{0xFFFFFFFF, 0x100000, true},
                          Case{0x100001, 0x100001, false}, Case{0xFFFFFFFF, 0x20000000, false}}) {
        machine.write_bytes("ep", entry_point(EntryForm::v3, 0, c.entry_length));
        machine.write_bytes("dmi", table);
        ASSERT_EQ(truncate(machine.path("dmi").c_str(), static_cast<off_t>(c.file_size)), 0);  // zeros after the table
        g_debug_message_open = 1;
        std::string out = open_library();
        g_debug_message_open = 0;
        // The debug output has other lines as well, so the test searches it for this one, which
        // must be absent exactly when the table is read.
        EXPECT_EQ(out.find("structure table longer than 1048576 bytes, not read\n") == std::string::npos, c.read)
            << c.entry_length << " " << c.file_size;
        const std::vector<Slot> expected = c.read ? std::vector<Slot>{{9, 1, 0, 0, "S1", "S1"}} : std::vector<Slot>{};
        // The third case follows one that filled the table, so it also shows that a refused table
        // leaves no entries from the open before.
        EXPECT_EQ(slot_table(), expected) << c.entry_length << " " << c.file_size;
    }
}

// The head of a file, as much as it holds up to the bytes asked for: the
// rest of a file, however large, is never read.
TEST_F(SmbiosSearch, ReadFileHeadLoadsAtMostTheBytesAskedFor) {
    g_debug_message_open = 1;
    std::optional<std::vector<uint8_t>> data;
    std::string missing = machine.path("missing");
    EXPECT_EQ(capture_stdout([&] { data = read_file_head(missing, nullptr, 64); }), "3Can't get " + missing + "\n");
    EXPECT_FALSE(data.has_value());
    EXPECT_EQ(capture_stdout([&] { data = read_file_head(missing, "/shown/name", 64); }), "3Can't get /shown/name\n");

    machine.write_file("empty", "");
    data = read_file_head(machine.path("empty"), nullptr, 64);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->empty());

    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    machine.write_bytes("data", bytes);
    data = read_file_head(machine.path("data"), nullptr, 100000);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, bytes);
    data = read_file_head(machine.path("data"), nullptr, kEntryPointV2Size);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + kEntryPointV2Size));

    // 512 MiB, sparse: read whole, it would take as much memory.
    ASSERT_EQ(truncate(machine.path("data").c_str(), 512ll << 20), 0);
    data = read_file_head(machine.path("data"), nullptr, 16);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
}

}  // namespace
