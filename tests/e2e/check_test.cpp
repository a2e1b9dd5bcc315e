// velm -check: every kind of finding, each over a small machine that shows
// it and one that does not, as the user reads the list; and on every sample
// machine, a list that ends in its summary with the matching exit status.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_pcie_switch.h"
#include "harness/fake_smbios.h"
#include "harness/report_text.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::FakeMachine;
using velm::test::onboard_device;
using velm::test::PciFunctionSpec;
using velm::test::SmbiosStructure;
using velm::test::system_slot;
using velm::test::with_byte;
using velm::test::with_length;
using velm::test::with_segment;

// What a case changes of the small appliance below.
struct CheckSetup {
    // Starts as base_records(), so index 0 is LAN1, 1 is Slot 1 and 2 is Slot 2, and the cases
    // edit it by those positions. The end-of-table structure is not in it: the test body appends
    // that after the case has made its change, so a record that a case pushes to the back still
    // comes before the end.
    std::vector<SmbiosStructure> records;
    std::string config;              // written as velm.cfg and named with -config when not empty
    // These go last on the command line, after -diag and -config and their files. File names in
    // here may be relative, as velm runs with the machine's root as its working directory.
    std::vector<std::string> extra;  // more trailing options
    // The three cases that pass -smbios_cfg set this to false, so their command line has no -diag
    // and the table is found through sysfs instead.
    bool diag = true;                // the records as -diag files, else as the firmware's sysfs copy
};

// One row of the two tables below. `change` gets the machine after build_base() and the setup
// already filled with the base records, so a case states just its difference from a machine
// without findings. `out` is the complete expected output, summary line included, and `name`
// becomes part of the GoogleTest name, so it must be unique within its table and hold letters,
// digits and underscores alone.
struct CheckCase {
    const char *name;
    std::function<void(FakeMachine &, CheckSetup &)> change;
    std::string out;
    int status;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of CheckCase. Without it a failure would show the struct as raw bytes, since it
// has no stream operator.
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

// Offset 2 of an SMBIOS structure is the low byte of its 16-bit little-endian handle, and the high
// byte is left as the builder made it. The value 0x22 is thus read back as "record 0x0022" in the
// expected findings. A record built anew for a case needs its handle set again, or the finding
// would name another one.
SmbiosStructure handle(SmbiosStructure s, uint8_t value) { return with_byte(std::move(s), 2, value); }

// An onboard port eth0 (00:19.0, the kernel's label and index as the record
// says), a bypass module in Slot 1 (eth1, eth2 behind 00:1c.0), and an empty
// Slot 2 (the root port 00:1d.0): nothing to report.
std::vector<SmbiosStructure> base_records() {
    // The order matters twice: cases replace records by index, and of two records at one address
    // the earlier gets the ports. Handles 0x10 and up are for onboard devices and 0x20 and up for
    // system slots, which leaves 0x11 and 0x22 free for the records that cases add.
    return {handle(onboard_device("LAN1", 0x00, 0x19, 0), 0x10), handle(system_slot("Slot 1", 0x00, 0x1c, 0), 0x20),
            handle(system_slot("Slot 2", 0x00, 0x1d, 0), 0x21)};
}

// A port of this module at function 0 is expected as A_BYPASS-C and one at function 1 as A_BYPASS,
// and the mismatch case shows the module as RXM-Z317. A configuration entry that gives function 0
// A_BYPASS-C therefore agrees with the catalogue, while POE for the same port brings a
// feature-mismatch finding.
PciFunctionSpec bypass_module() { return PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb"); }
// The same network chip as the bypass module with another subsystem device ID. Its ports bring no
// no-segment finding in the switch cases, which keeps those lists to the finding about the switch.
PciFunctionSpec plain_module() { return PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201D, "igb"); }
// Its subsystem vendor is 0x8086 instead of MODULE_VENDOR_ID. Next to a plain_module() behind one
// switch it makes two cards that cannot be one module, which is what turns the switch-no-entry
// finding from info into a warning.
PciFunctionSpec foreign_card() { return PciFunctionSpec::nic(0x8086, 0x10d3, 0x8086, 0xa01f); }

// Builds the machine that fits base_records() so closely that no check has anything to say: each
// port sits at or below an address that a record names, and each address in the records has a PCI
// function. A change here must keep both true, or every case that expects kClean gains findings.
void build_base(FakeMachine &machine) {
    machine.add_loopback();
    // add_pci_nic() returns the device's directory, and the two writes that follow put the
    // kernel's onboard files there. The address 00:19.0 must stay that of record 0 and of kEth0.
    std::string lan = machine.add_pci_nic(
        "eth0", "00:19.0", PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x301C, "igb"), "00:90:0b:00:00:01");
    // The label equals the record's designation and the index below equals its instance, 1. Either
    // one differing, or a missing label, brings a kernel-label warning, as the kernel_label cases
    // show.
    machine.write_file(lan + "/label", "LAN1\n");
    machine.write_file(lan + "/index", "1\n");
    // Two functions of one card on bus 01 behind the root port 00:1c.0, which is the address Slot
    // 1's record names. A bypass port in no slot brings two findings, no-slot-record and
    // no-segment, and eth0 brings one. That makes the six warnings of the no_records case: 1 for
    // the table, 1 for eth0, 2 for eth1 and 2 for eth2.
    machine.add_pci_nic("eth1", "00:1c.0/01:00.0", bypass_module(), "00:90:0b:00:00:02");
    machine.add_pci_nic("eth2", "00:1c.0/01:00.1", bypass_module(), "00:90:0b:00:00:03");
    // Slot 2 is empty, but its root port has to exist: without a function at 00:1d.0 the record
    // would bring a no-function finding. Cases that need ports in Slot 2 hang them below this
    // address.
    velm::test::add_root_port(machine, "00:1d.0");
}

// Must name the directory that build_base() makes for eth0. The cases pass kEth0.substr(1) because
// the machine's file methods take paths without the leading slash.
const std::string kEth0 = "/sys/devices/pci0000:00/0000:00:19.0";
// The whole output of a run without findings. As the test compares the complete text, a case that
// expects this also asserts that none of the other checks speaks up.
const std::string kClean = "summary: 0 errors, 0 warnings, 0 info\n";
// Carries no line end, so that the expected text goes on with "\n" and the summary after it. The
// longer endings further down, such as kNameRules, bring their own.
const std::string kOverrideAdvice = "give the slot's location in a slot override file (-smbios_cfg)";

// An empty fixture, there to tie the parameter type to the test. Both tables, Records and
// PortsAndConfiguration, instantiate it, so each of their rows runs through the same body.
class Check : public ::testing::TestWithParam<CheckCase> {};

// Builds the base machine, lets the case change it, writes the SMBIOS table and the configuration
// from the setup, runs velm -check and compares output and exit status. The files are written
// after the change, so a case edits the setup and not the written table or velm.cfg.
TEST_P(Check, ListsWhatIsWrongAndSaysWhatToDo) {
    const CheckCase &c = GetParam();
    FakeMachine machine;
    build_base(machine);
    // The fields are given in the order of declaration: records, config, extra, diag. A field
    // added in the middle of CheckSetup has to be added here too.
    CheckSetup setup{base_records(), "", {}, true};
    // Has to come after build_base(), as cases remove or overwrite files that it made, and before
    // the table is assembled, as they also edit the records.
    c.change(machine, setup);

    std::vector<std::string> args{"-check"};
    std::vector<SmbiosStructure> table = setup.records;
    // An SMBIOS table closes with its end-of-table structure. Adding it here, to a copy, lets the
    // cases push records to the back without minding it, and a case that clears the records still
    // gives a well-formed table with no slot in it.
    table.push_back(velm::test::end_of_table());
    if (setup.diag) {
        velm::test::write_diag_files(machine, velm::test::EntryForm::v3, velm::test::smbios_table(table), "ep.bin",
                                     "dmi.bin");
        // -diag takes two files, the entry point first and the table second, in the order in which
        // write_diag_files() was given their names.
        args.insert(args.end(), {"-diag", "ep.bin", "dmi.bin"});
    } else {
        // No option names the table here: it goes where the firmware's sysfs copy would be, and
        // velm has to find it by its own search.
        velm::test::place_in_sysfs(machine, velm::test::EntryForm::v3, velm::test::smbios_table(table));
    }
    // An empty string means no -config at all, not an empty file. The case of an unreadable file
    // relies on this: it leaves config empty and names missing.cfg through the extra options, so
    // velm sees one -config.
    if (!setup.config.empty()) {
        machine.write_file("velm.cfg", setup.config);
        args.insert(args.end(), {"-config", "velm.cfg"});
    }
    args.insert(args.end(), setup.extra.begin(), setup.extra.end());
    // The third argument is the working directory. Setting it to the machine's root is what lets
    // "velm.cfg" or "ep.bin" be found by bare name, and the findings then repeat the name just as
    // it was given, for instance "file velm.cfg:".
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), args, machine.root());
    // An exact comparison of the whole list, so a finding too many, one too few or two in another
    // order fails the case, not just a wrong text.
    EXPECT_EQ(r.out, velm::test::with_module_vendor(c.out));
    // The status is 1 as soon as the list holds an error or a warning. A list with nothing but
    // info lines expects 0, the same as a clean one.
    EXPECT_EQ(r.status, c.status);
}

// Where the firmware search found no SMBIOS data at all, the finding says
// what it tried and why each source gave nothing: -check prints no other
// line about it.
TEST(CheckWithoutSmbiosData, SaysWhatTheSearchTriedInTheFinding) {
    // No table is written here, neither as -diag files nor in the sysfs place, which is what sets
    // this test apart from the no_records case, where a table exists but holds no slot record.
    // There the finding has no part in brackets about the search.
    FakeMachine machine;
    build_base(machine);
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-check"});
    // Compares the first line with its line end and leaves the other findings to the no_records
    // case. Should the output hold no line end, find() gives npos, npos + 1 wraps to 0 and the
    // compared text is empty, so the test fails without reading out of range.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "warning no-records           slot table: no slot record (SMBIOS type 9 or 41) was found: no port is "
              "placed in a slot (no SMBIOS data: /dev/mem: No such file or directory, "
              "/sys/firmware/dmi/tables/smbios_entry_point: No such file or directory); give the slots in a slot "
              "override file (-smbios_cfg)\n");
    EXPECT_EQ(r.status, 1);
}

// Adds a record to the base's.
std::function<void(FakeMachine &, CheckSetup &)> plus(SmbiosStructure record) {
    // The record is captured by value, as the returned function runs long after this call has
    // ended. It lands behind the three base records, so at a shared address it is the one that
    // loses: the added "Slot 3" at 00:1d.0 in peer_groups_beyond_the_record gets no port, since
    // Slot 2 comes first.
    return [record](FakeMachine &, CheckSetup &s) { s.records.push_back(record); };
}

// Replaces the base's record `index`.
std::function<void(FakeMachine &, CheckSetup &)> replace(size_t index, SmbiosStructure record) {
    // The index is not checked, so it must be 0, 1 or 2 for the base table. Replacing keeps the
    // position, and with it which record wins an address; the new record needs handle() again to
    // go by the old number.
    return [index, record](FakeMachine &, CheckSetup &s) { s.records[index] = record; };
}

// Both arguments are copied into the returned function. The extra options are assigned, not
// appended, which is enough here since the setup starts with none; feature_forced uses them to add
// -F to the same configuration as the case above it.
std::function<void(FakeMachine &, CheckSetup &)> configured(std::string config, std::vector<std::string> extra = {}) {
    return [config, extra](FakeMachine &, CheckSetup &s) {
        s.config = config;
        s.extra = extra;
    };
}

// Slot 1 renamed `first`, and Slot 2 renamed "Slot 97" with a bypass module.
std::function<void(FakeMachine &, CheckSetup &)> slots_past_63(const char *first) {
    // Slot number n has its segments from 4 * n up, kept to 8 bits. Slot 97 starts at 388, which
    // becomes 388 - 256 = 132, exactly where slot 33 starts (4 * 33), so the two meet. With slot
    // 34 the start is 136 and both slots keep their segments. The largest number that stays within
    // 255 is 63, as 4 * 63 + 3 = 255.
    return [first](FakeMachine &m, CheckSetup &s) {
        // Address and handle stay those of the base record, so eth1 and eth2 remain in this slot
        // under its new name, and as the earlier ports they are the ones that keep the segments.
        s.records[1] = handle(system_slot(first, 0x00, 0x1c, 0), 0x20);
        s.records[2] = handle(system_slot("Slot 97", 0x00, 0x1d, 0), 0x21);
        // These two ports hang below 00:1d.0 and so fall into the renamed Slot 97. They must be
        // bypass ports, as others need no segment and could not collide.
        m.add_pci_nic("eth3", "00:1d.0/02:00.0", bypass_module(), "00:90:0b:00:00:04");
        m.add_pci_nic("eth4", "00:1d.0/02:00.1", bypass_module(), "00:90:0b:00:00:05");
    };
}

const std::string kSlot1 = "SLOT_NAME=\"Slot 1\"\n";
// The advice shared by the panel-name-unusable findings, put right after the reason, such as "it
// contains whitespace". It ends in a line end, so the next finding or the summary follows it
// directly.
const std::string kNameRules =
    "; choose a name of at most 15 bytes of printable ASCII, without whitespace or any of / : % \\ # \" ', not all "
    "digits, not of the kernel's form eth<number> and not \".\", \"..\", \"all\" or \"default\"\n";

// A disabled sound device at 00:1f.3 and its record.
std::function<void(FakeMachine &, CheckSetup &)> sound_device(const char *designation) {
    // The pointer is captured, not the text, so the designation must be a string literal or live
    // as long as the tests do; slots_past_63() has the same need.
    return [designation](FakeMachine &m, CheckSetup &s) {
        // The function has to exist, or the record would bring a no-function finding of its own
        // and hide what the case is about.
        m.add_pci_function("00:1f.3");
        // In byte 5 of an onboard record the top bit says "enabled" and the others give the device
        // type, so 0x07 is a sound device with that bit clear. For a disabled device no kernel
        // label is expected. With the bit set, the missing label file at 00:1f.3 would bring a
        // kernel-label warning next to the duplicate name.
        s.records.push_back(handle(with_byte(onboard_device(designation, 0x00, 0x1f, 3), 5, 0x07), 0x11));
    };
}

// Mostly cases about the records themselves, many in pairs: one that brings the finding and one
// close to it that does not. The peer group pair shows the sum: the groups start after 13h, 19
// bytes, and take 5 each. Ten groups need 19 + 50 = 69 bytes, more than the 32 of a record of
// length 0x20, while one group needs 24, just the 0x18 that the other record has. A row's name can
// be given to --gtest_filter.
INSTANTIATE_TEST_SUITE_P(
    Records, Check,
    ::testing::Values(
        CheckCase{"clean", [](FakeMachine &, CheckSetup &) {}, kClean, 0},
        // Before SMBIOS 2.6: the bytes where the bus would be are the record's strings.
        CheckCase{"short_record", plus(handle(with_length(system_slot("PCI Slot 3", 0, 0, 0), 0x0D), 0x22)),
                  "warning short-record         type 9 record 0x0022 \"PCI Slot 3\" (no address): the record is 0Dh "
                  "bytes long, too short for a bus address (SMBIOS before 2.6): no port is placed in it; " +
                      kOverrideAdvice + "\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"short_onboard_record", plus(handle(with_length(onboard_device("LAN9", 0, 0, 0), 0x0A), 0x11)),
                  "warning short-record         type 41 record 0x0011 \"LAN9\" (no address): the record is 0Ah bytes "
                  "long, too short for a bus address: no port is placed in it; " +
                      kOverrideAdvice + "\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"not_available_slot", plus(handle(with_segment(system_slot("Slot 3", 0xFF, 0x1F, 7), 0xFFFF), 0x22)),
                  "warning no-address           type 9 record 0x0022 \"Slot 3\" at ffff:ff:1f.7: the record says its "
                  "bus address is not available (ffff:ff:1f.7): no port is placed in it; if network ports sit there, " +
                      kOverrideAdvice + "\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        // A device that is not on PCI: worth knowing, nothing to mend.
        CheckCase{"not_available_super_io",
                  plus(handle(with_byte(with_segment(onboard_device("Super I/O", 0xFF, 0x1F, 7), 0x00FF), 5, 0x81), 0x11)),
                  "info    no-address           type 41 record 0x0011 \"Super I/O\" at 00ff:ff:1f.7: the record says "
                  "its bus address is not available (00ff:ff:1f.7): no port is placed in it; nothing to do for a device "
                  "that is not on PCI\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        // The same bytes in segment 0 are an address like any other.
        CheckCase{"ff_1f_7_in_segment_0", plus(handle(system_slot("Slot 3", 0xFF, 0x1F, 7), 0x22)),
                  "warning no-function          type 9 record 0x0022 \"Slot 3\" at 0000:ff:1f.7: no PCI function "
                  "0000:ff:1f.7 on this machine; correct the record's bus address, or give it in a slot override file "
                  "(-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        // First in the table, at eth0's bus, device and function, but in
        // segment 0200: eth0 stays LAN1's.
        CheckCase{"other_segment",
                  [](FakeMachine &m, CheckSetup &s) {
                      // A second PCI root in segment 0200, so that the address in J98's record has
                      // a function and the list stays free of a no-function finding.
                      m.add_pci_function("00:19.0", {}, "pci0200:00");
                      // Inserting at the front moves the base records up by one, so LAN1 is at
                      // index 1 afterwards. An address comparison that left out the segment would
                      // see J98 and LAN1 at the same 00:19.0 and would give J98, the earlier
                      // record, precedence over LAN1.
                      s.records.insert(s.records.begin(),
                                       handle(with_segment(system_slot("J98", 0x00, 0x19, 0), 0x0200), 0x30));
                  },
                  "info    other-segment        type 9 record 0x0030 \"J98\" at 0200:00:19.0: the record is in PCI "
                  "segment 0200: no port of segment 0 is placed in it, not even 0000:00:19.0 at the same bus, device "
                  "and function; nothing to do if it names a device of that segment; velm lists ports outside segment "
                  "0 without a PCI address\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        CheckCase{"unavailable_segment_with_a_bus",
                  plus(handle(with_segment(system_slot("Slot 3", 0x00, 0x1d, 0), 0xFFFF), 0x22)),
                  "warning other-segment        type 9 record 0x0022 \"Slot 3\" at ffff:00:1d.0: the record's segment "
                  "ffff says \"not available\" while it gives a bus and device: no port is placed in it; if it means "
                  "0000:00:1d.0, give that location in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        // SMBIOS 3.2 peer groups: five bytes each after 13h.
        CheckCase{"peer_groups_beyond_the_record",
                  plus(handle(with_byte(with_length(system_slot("Slot 3", 0x00, 0x1d, 0), 0x20), 0x12, 10), 0x22)),
                  "warning garbage              type 9 record 0x0022 \"Slot 3\" at 0000:00:1d.0: the record is 32 "
                  "bytes long but claims 10 peer groups, which need 69: its bytes cannot be trusted; correct the "
                  "firmware, or give the slots in a slot override file (-smbios_cfg)\n"
                  "warning shared-location      type 9 record 0x0022 \"Slot 3\" at 0000:00:1d.0: at the same address "
                  "as type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0, which gets every port there: this one gets none; "
                  "give each slot its own bus address, in the firmware or in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 2 warnings, 0 info\n",
                  1},
        CheckCase{"peer_groups_that_fit",
                  replace(2, handle(with_byte(with_length(system_slot("Slot 2", 0x00, 0x1d, 0), 0x18), 0x12, 1), 0x21)),
                  kClean, 0},
        CheckCase{"designation_without_letters", replace(2, handle(system_slot("..", 0x00, 0x1d, 0), 0x21)),
                  "warning garbage              type 9 record 0x0021 \"..\" at 0000:00:1d.0: the designation \"..\" "
                  "holds no letter or digit; give the record a designation in the firmware, or name the slot in a slot "
                  "override file (-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"designation_with_few_letters", replace(2, handle(system_slot("J.2", 0x00, 0x1d, 0), 0x21)), kClean,
                  0},
        CheckCase{"control_bytes", replace(2, handle(system_slot("Slot\a2\x1b[2J", 0x00, 0x1d, 0), 0x21)),
                  "warning control-bytes        type 9 record 0x0021 \"Slot\\x072\\x1b[2J\" at 0000:00:1d.0: the "
                  "designation \"Slot\\x072\\x1b[2J\" holds control bytes; give the record a designation in the "
                  "firmware, or name the slot in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        // A line end after the name is trimmed, and still a control byte.
        CheckCase{"control_bytes_at_the_end", replace(2, handle(system_slot("Slot 2\r\n", 0x00, 0x1d, 0), 0x21)),
                  "warning control-bytes        type 9 record 0x0021 \"Slot 2\\x0d\\x0a\" at 0000:00:1d.0: the "
                  "designation \"Slot 2\\x0d\\x0a\" holds control bytes; give the record a designation in the "
                  "firmware, or name the slot in a slot override file (-smbios_cfg)\n"
                  "info    trimmed              type 9 record 0x0021 \"Slot 2\\x0d\\x0a\" at 0000:00:1d.0: the "
                  "designation \"Slot 2\\x0d\\x0a\" has blanks at its ends: velm calls the slot \"Slot 2\"; write "
                  "\"Slot 2\" in SLOT_NAME lines and slot override files\nsummary: 0 errors, 1 warning, 1 info\n",
                  1},
        CheckCase{"placeholder", replace(2, handle(system_slot("To be filled by O.E.M.", 0x00, 0x1d, 0), 0x21)),
                  "warning placeholder          type 9 record 0x0021 \"To be filled by O.E.M.\" at 0000:00:1d.0: the "
                  "designation \"To be filled by O.E.M.\" is a placeholder; give the record a designation in the "
                  "firmware, or name the slot in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"no_designation", replace(2, handle(with_byte(system_slot("Slot 2", 0x00, 0x1d, 0), 4, 0), 0x21)),
                  "warning placeholder          type 9 record 0x0021 \"\" at 0000:00:1d.0: the record has no "
                  "designation; give the record a designation in the firmware, or name the slot in a slot override "
                  "file (-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"default_string_and_more", replace(2, handle(system_slot("Default string 2", 0x00, 0x1d, 0), 0x21)),
                  kClean, 0},
        CheckCase{"blanks_at_the_ends", replace(2, handle(system_slot("  Slot 2 ", 0x00, 0x1d, 0), 0x21)),
                  "info    trimmed              type 9 record 0x0021 \"  Slot 2 \" at 0000:00:1d.0: the designation "
                  "\"  Slot 2 \" has blanks at its ends: velm calls the slot \"Slot 2\"; write \"Slot 2\" in "
                  "SLOT_NAME lines and slot override files\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        CheckCase{"blanks_inside", replace(2, handle(system_slot("Slot  2", 0x00, 0x1d, 0), 0x21)), kClean, 0},
        // Slot 1's address given twice: the second record never gets a port.
        CheckCase{"shared_location", replace(2, handle(system_slot("Slot 2", 0x00, 0x1c, 0), 0x21)),
                  "warning shared-location      type 9 record 0x0021 \"Slot 2\" at 0000:00:1c.0: at the same address "
                  "as type 9 record 0x0020 \"Slot 1\" at 0000:00:1c.0, which gets every port there: this one gets "
                  "none; give each slot its own bus address, in the firmware or in a slot override file "
                  "(-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        // eth0 lands in Slot 1 too: a record on its bus is the last resort of the matching.
        CheckCase{"all_at_one_address",
                  [](FakeMachine &, CheckSetup &s) {
                      // Replaces the whole table, LAN1's record included. Because all located
                      // records share one address, the table gets its one-location finding, and
                      // the second and third record each get a shared-location finding that points
                      // at the first: 1 + 2 = 3 warnings. In the shared_location case LAN1 lies
                      // elsewhere, so the finding about the whole table stays away.
                      s.records = {handle(system_slot("Slot 1", 0x00, 0x1c, 0), 0x20),
                                   handle(system_slot("Slot 2", 0x00, 0x1c, 0), 0x21),
                                   handle(system_slot("Slot 3", 0x00, 0x1c, 0), 0x22)};
                  },
                  "warning one-location         slot table: all 3 records with an address name 0000:00:1c.0: velm "
                  "cannot tell the slots apart; correct the firmware's bus addresses, or give them in a slot override "
                  "file (-smbios_cfg)\n"
                  "warning shared-location      type 9 record 0x0021 \"Slot 2\" at 0000:00:1c.0: at the same address "
                  "as type 9 record 0x0020 \"Slot 1\" at 0000:00:1c.0, which gets every port there: this one gets "
                  "none; give each slot its own bus address, in the firmware or in a slot override file (-smbios_cfg)\n"
                  "warning shared-location      type 9 record 0x0022 \"Slot 3\" at 0000:00:1c.0: at the same address "
                  "as type 9 record 0x0020 \"Slot 1\" at 0000:00:1c.0, which gets every port there: this one gets "
                  "none; give each slot its own bus address, in the firmware or in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 3 warnings, 0 info\n",
                  1},
        // Two onboard devices of one name: ambiguous.
        CheckCase{"duplicate_onboard_name", sound_device("LAN1"),
                  "warning duplicate-name       type 41 record 0x0011 \"LAN1\" at 0000:00:1f.3: its designation "
                  "\"LAN1\" is also that of type 41 record 0x0010 \"LAN1\" at 0000:00:19.0; give each slot its own "
                  "designation, in the firmware or in a slot override file (-smbios_cfg)\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"onboard_names_apart", sound_device("Audio"), kClean, 0},
        // Two located system slots of one name: how a module on two root
        // ports is described, so velm joins them.
        CheckCase{"system_slots_of_one_name", replace(2, handle(system_slot("Slot 1", 0x00, 0x1d, 0), 0x21)),
                  "info    duplicate-name       type 9 record 0x0021 \"Slot 1\" at 0000:00:1d.0: its designation "
                  "\"Slot 1\" is also that of type 9 record 0x0020 \"Slot 1\" at 0000:00:1c.0; give each slot its own "
                  "designation, in the firmware or in a slot override file (-smbios_cfg)\n"
                  "info    name-removed         type 9 record 0x0021 \"Slot 1\" at 0000:00:1d.0: velm joins it to type "
                  "9 record 0x0020 \"Slot 1\" at 0000:00:1c.0, the first system slot of that name: its ports count "
                  "there and -sysinfo lists one slot; nothing to do for a module on two root ports; two slots need two "
                  "designations\nsummary: 0 errors, 0 warnings, 2 info\n",
                  0},
        CheckCase{"no_function",
                  [](FakeMachine &m, CheckSetup &s) {
                      // Takes the function away in both places where sysfs shows it, the device
                      // directory and the entry under sys/bus/pci/devices. Slot 2's record still
                      // says nothing about being empty, so the finding is a warning.
                      m.remove("sys/devices/pci0000:00/0000:00:1d.0");
                      m.remove("sys/bus/pci/devices/0000:00:1d.0");
                      (void)s;
                  },
                  "warning no-function          type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0: no PCI function "
                  "0000:00:1d.0 on this machine; correct the record's bus address, or give it in a slot override file "
                  "(-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        // Current usage 03h: available, so nothing need be there.
        CheckCase{"no_function_in_an_empty_slot",
                  [](FakeMachine &m, CheckSetup &s) {
                      // Removing the entry under sys/bus/pci/devices is enough for the function to
                      // count as missing; the directory under sys/devices is left in place here.
                      m.remove("sys/bus/pci/devices/0000:00:1d.0");
                      // Edits one byte of the existing record, so its name, address and handle
                      // 0x21 stay as they were. The usage byte alone lowers the finding from a
                      // warning to info, and with it the exit status from 1 to 0.
                      s.records[2] = with_byte(s.records[2], 0x07, 0x03);
                  },
                  "info    no-function          type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0: no PCI function "
                  "0000:00:1d.0 on this machine; the record says the slot is empty; nothing to do while it is so\n"
                  "summary: 0 errors, 0 warnings, 1 info\n",
                  0},
        // The NIC is function 0; the record names function 1, and the port
        // is placed by device only.
        CheckCase{"other_function", replace(0, handle(onboard_device("LAN1", 0x00, 0x19, 1), 0x10)),
                  "warning other-function       type 41 record 0x0010 \"LAN1\" at 0000:00:19.1: no PCI function "
                  "0000:00:19.1, but 0000:00:19.0 of the same device exists: ports there are placed in it by device "
                  "only; the record should name 0000:00:19.0; correct the firmware, or use a slot override file "
                  "(-smbios_cfg)\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"kernel_label_missing", [](FakeMachine &m, CheckSetup &) { m.remove(kEth0.substr(1) + "/label"); },
                  "warning kernel-label         type 41 record 0x0010 \"LAN1\" at 0000:00:19.0: the kernel shows no "
                  "label for 0000:00:19.0; udev names onboard ports from these files (eno<index>, "
                  "ID_NET_LABEL_ONBOARD); the kernel takes them from this record or from ACPI, so check that both "
                  "describe the device alike\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"kernel_label_and_index_differ",
                  [](FakeMachine &m, CheckSetup &) {
                      // Label and index are both made to differ, yet one finding reports them
                      // together, and next to the index it gives the record's own instance, 1. The
                      // case before this one removes the label and leaves the index, and there the
                      // finding speaks of the label alone.
                      m.write_file(kEth0.substr(1) + "/label", "Onboard LAN\n");
                      m.write_file(kEth0.substr(1) + "/index", "2\n");
                  },
                  "warning kernel-label         type 41 record 0x0010 \"LAN1\" at 0000:00:19.0: the kernel shows the "
                  "label \"Onboard LAN\" and the index \"2\" (the record's instance is 1) for 0000:00:19.0; udev "
                  "names onboard ports from these files (eno<index>, ID_NET_LABEL_ONBOARD); the kernel takes them from "
                  "this record or from ACPI, so check that both describe the device alike\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        // The kernel keeps the blanks; velm drops them. Either is the record's name.
        CheckCase{"kernel_label_with_the_records_blanks",
                  [](FakeMachine &m, CheckSetup &s) {
                      // The same untrimmed text as in the record below. A comparison of the
                      // kernel's " LAN1" with the trimmed "LAN1" alone would add a kernel-label
                      // warning to the expected trimmed finding.
                      m.write_file(kEth0.substr(1) + "/label", " LAN1\n");
                      // The record is built anew, so its handle 0x10 has to be set again for the
                      // finding to say 0x0010.
                      s.records[0] = handle(onboard_device(" LAN1", 0x00, 0x19, 0), 0x10);
                  },
                  "info    trimmed              type 41 record 0x0010 \" LAN1\" at 0000:00:19.0: the designation \" "
                  "LAN1\" has blanks at its ends: velm calls the slot \"LAN1\"; write \"LAN1\" in SLOT_NAME lines and "
                  "slot override files\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        // The kernel ignores a disabled device's record.
        CheckCase{"kernel_label_of_a_disabled_device",
                  [](FakeMachine &m, CheckSetup &s) {
                      // Without the label the enabled record brings a kernel-label warning, as
                      // kernel_label_missing shows. Here the files go and the record is marked
                      // disabled below, and the two changes together must give a clean list.
                      m.remove(kEth0.substr(1) + "/label");
                      m.remove(kEth0.substr(1) + "/index");
                      // 0x05 keeps the device type of a network port and clears the top bit of the
                      // byte, the one for "enabled". The record still places eth0: otherwise the
                      // list would hold a no-slot-record warning for it.
                      s.records[0] = with_byte(s.records[0], 5, 0x05);
                  },
                  kClean, 0},
        CheckCase{"no_records", [](FakeMachine &, CheckSetup &s) { s.records.clear(); },
                  "warning no-records           slot table: no slot record (SMBIOS type 9 or 41) was found: no port "
                  "is placed in a slot; give the slots in a slot override file (-smbios_cfg)\n"
                  "warning no-slot-record       port eth0 at 0000:00:19.0: no slot record names its location or a "
                  "bridge above it: -a shows (!!); give its slot a record in a slot override file (-smbios_cfg), or "
                  "correct the firmware's records\n"
                  "warning no-slot-record       port eth1 at 0000:01:00.0: no slot record names its location or a "
                  "bridge above it: -a shows (!!); give its slot a record in a slot override file (-smbios_cfg), or "
                  "correct the firmware's records\n"
                  "warning no-segment           port eth1 at 0000:01:00.0: a bypass port (A_BYPASS-C) without a "
                  "segment number, as it sits in no slot: -a shows (?); give its slot a record in a slot override "
                  "file (-smbios_cfg)\n"
                  "warning no-slot-record       port eth2 at 0000:01:00.1: no slot record names its location or a "
                  "bridge above it: -a shows (!!); give its slot a record in a slot override file (-smbios_cfg), or "
                  "correct the firmware's records\n"
                  "warning no-segment           port eth2 at 0000:01:00.1: a bypass port (A_BYPASS) without a "
                  "segment number, as it sits in no slot: -a shows (?); give its slot a record in a slot override "
                  "file (-smbios_cfg)\nsummary: 0 errors, 6 warnings, 0 info\n",
                  1}),
    [](const ::testing::TestParamInfo<CheckCase> &p) { return std::string(p.param.name); });

// What the audit leaves out of an input file: the file, the line, or the
// record or group the line is in.
const std::string kFileLeftOut =
    "; every other operation stops here: correct the file; the rest is audited without it\n";
const std::string kLineLeftOut =
    "; every other operation stops at this line: correct it; the rest is audited without it\n";
// For slot override files, where one record is spread over several lines. A record with three
// faults gives three findings that each end in this text, though it is left out once.
const std::string kRecordLeftOut =
    "; every other operation stops at this line: correct it; the rest is audited without the record it is in\n";
const std::string kGroupLeftOut =
    "; every other operation stops at this line: correct it; the rest is audited without its group\n";

// The switch below Slot 2: upstream port 03:00.0, downstream ports 04:01.0
// and 04:02.0, a port behind each.
std::function<void(FakeMachine &, CheckSetup &)> behind_switch(PciFunctionSpec second, std::string config = "") {
    // Captured by value, as the function runs after this call is over. An empty config leaves the
    // switch undescribed, which is what the two switch-no-entry cases need.
    return [second, config](FakeMachine &m, CheckSetup &s) {
        // The arguments are the port above the switch, the bus of the upstream port, and the
        // device numbers of the downstream ports, which come to lie on the next bus: 03:00.0 above
        // 04:01.0 and 04:02.0. The paths of the two cards below must follow these numbers.
        velm::test::add_pcie_switch(m, "00:1d.0", 0x03, {1, 2});
        // The path gives each bridge from the root port down to the card. Both cards are below
        // 00:1d.0, so without an entry for the switch both count as Slot 2's.
        m.add_pci_nic("eth3", "00:1d.0/03:00.0/04:01.0/05:00.0", plain_module(), "00:90:0b:00:00:04");
        // The second card decides the severity. Two plain modules could be one module with a
        // switch of its own, so the finding is info; a foreign card beside a plain module cannot
        // be, so it is a warning.
        m.add_pci_nic("eth4", "00:1d.0/03:00.0/04:02.0/06:00.0", second, "00:90:0b:00:00:05");
        // In such an entry the range before the slash gives device numbers on the switch's
        // downstream bus. "1-2/Slot 2" covers 04:01.0 and 04:02.0, and "3-3/Slot 3" adds a slot at
        // 04:03.0, where add_pcie_switch() made no port; hence the no-function and config-no-port
        // findings of the last case.
        s.config = config;
    };
}

INSTANTIATE_TEST_SUITE_P(
    PortsAndConfiguration, Check,
    ::testing::Values(
        // What stops every other operation is a finding; the rest is audited.
        CheckCase{"group_for_no_slot", configured("SLOT_NAME=\"Slot 9\"\nFUNCTION/NAME/FEATURE=\"0/WAN1/POE\"\n"),
                  "error   config-no-slot       file velm.cfg: Can't find SLOT_NAME in SMBIOS type9/41 record! "
                  "velm.cfg line: 1; no slot is named \"Slot 9\" (-sysinfo lists the slots' names)" +
                      kGroupLeftOut + "summary: 1 error, 0 warnings, 0 info\n",
                  1},
        // Each input file, in the order velm reads them.
        CheckCase{
            "every_input_file",
            [](FakeMachine &m, CheckSetup &s) {
                // The table goes to sysfs so that the command line names no SMBIOS source besides
                // the override file.
                s.diag = false;
                m.write_file("smbios.cfg", "TYPE=\"7\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                                           "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                                           "TYPE=\"41\"\nNAME=\"LAN1\"\nBUS:DEV.FUN=\"00:19.0\"\n");
                m.write_file("rxm.cfg", "RXM-Z316\n");
                s.config = "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n";
                // The test puts -config in front of these, so velm.cfg is named before smbios.cfg.
                // The findings nevertheless start with smbios.cfg, then velm.cfg, then rxm.cfg:
                // the order is that of reading, not that of the command line.
                s.extra = {"-smbios_cfg", "smbios.cfg", "-legacy", "-sys_RXM_cfg", "rxm.cfg"};
            },
            "error   input-file           file smbios.cfg: Wrong TYPE number 7! smbios.cfg line: 3" + kRecordLeftOut +
                "error   input-file           file velm.cfg: Can't find SLOT_NAME! velm.cfg line: 1" + kLineLeftOut +
                "error   input-file           file rxm.cfg: can't find feature for RXM in rxm.cfg file line 1" +
                kLineLeftOut + "summary: 3 errors, 0 warnings, 0 info\n",
            1},
        CheckCase{"sound_input_files",
                  [](FakeMachine &m, CheckSetup &s) {
                      // The counterpart of every_input_file: the same files and the same options
                      // with sound contents. It shows that the options by themselves bring no
                      // finding.
                      s.diag = false;
                      // Slot 2 has no record here and needs none, as no port sits below 00:1d.0.
                      // The records for 00:1c.0 and 00:19.0 place all three ports.
                      m.write_file("smbios.cfg", "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                                                 "TYPE=\"41\"\nNAME=\"LAN1\"\nBUS:DEV.FUN=\"00:19.0\"\n");
                      m.write_file("rxm.cfg", "RXM-Z317 A_BYPASS\n");
                      // The group line makes the entry valid, and A_BYPASS-C is what the module's
                      // function 0 is expected to have, so there is no feature-mismatch either.
                      s.config = kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n";
                      s.extra = {"-smbios_cfg", "smbios.cfg", "-legacy", "-sys_RXM_cfg", "rxm.cfg"};
                  },
                  kClean, 0},
        // Every faulty line, in the order of the file, and the rest applied:
        // the entry after the misspelt one is still Slot 1's, and gives eth2
        // eth1's name.
        CheckCase{"every_faulty_configuration_line",
                  configured("FUNCTION/NAME/FEATURE=\"0/LAN/POE\"\n" + kSlot1 +
                             "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n"
                             "FUNCTON/NAME/FEATURE=\"1/WAN2/A_BYPASS\"\n"
                             "FUNCTION/NAME/FEATURE=\"1/WAN1/A_BYPASS\"\n"
                             "FUNCTION/NAME/FEATURE=\"1/WAN2/BYPASS\"\n"
                             "SLOT_NAME=\"Slot 9\"\nCHANGE_NAME=\"Nine\"\n"
                             "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/BUS_ORDER=\"0/WAN3\"\n"
                             "CHANGE_NAME=\"" + std::string(256, 'n') + "\"\n"),
                  "error   input-file           file velm.cfg: Can't find SLOT_NAME! velm.cfg line: 1" + kLineLeftOut +
                      "error   input-file           file velm.cfg: Can't find SLOT_NAME! velm.cfg line: 4" +
                      kLineLeftOut +
                      "error   input-file           file velm.cfg: Not supported feature! velm.cfg line: 6" +
                      kLineLeftOut +
                      "error   config-no-slot       file velm.cfg: Can't find SLOT_NAME in SMBIOS type9/41 record! "
                      "velm.cfg line: 7; no slot is named \"Slot 9\" (-sysinfo lists the slots' names)" +
                      kGroupLeftOut +
                      "error   input-file           file velm.cfg: Wrong FUNCTION/NAME/BUS_ORDER=\" format! velm.cfg "
                      "line: 10" + kLineLeftOut +
                      "error   input-file           file velm.cfg: Name longer than 255 characters! velm.cfg line: 11" +
                      kLineLeftOut +
                      "warning duplicate-panel-name port eth2 at 0000:01:00.1: its panel name \"WAN1\" is also that "
                      "of port eth1 at 0000:01:00.0; give each port its own panel name in the configuration file\n"
                      "summary: 6 errors, 1 warning, 0 info\n",
                  1},
        // A SLOT_NAME too long for a slot leaves out its group: the entry
        // after it is not taken for the group before.
        CheckCase{"slot_name_too_long",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n"
                                      "SLOT_NAME=\"" + std::string(256, 's') + "\"\n"
                                      "FUNCTION/NAME/FEATURE=\"1/WAN1/A_BYPASS\"\n"),
                  "error   input-file           file velm.cfg: Name longer than 255 characters! velm.cfg line: 3" +
                      kGroupLeftOut + "summary: 1 error, 0 warnings, 0 info\n",
                  1},
        // The first switch entry finds no switch below Slot 1; the second
        // looks again.
        CheckCase{"switch_entries_without_a_switch",
                  [](FakeMachine &m, CheckSetup &s) {
                      // Takes away the directory under sys/devices alone. The entry under
                      // sys/bus/pci/devices stays, and the expected list accordingly has no
                      // no-function finding for Slot 2, unlike the cases that remove that entry.
                      m.remove("sys/devices/pci0000:00/0000:00:1d.0");
                      s.config = "SLOT_NAME=\"Slot 2\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\n"
                                 "PCIe_SW_DEV/RXM_SLOT=\"3-4/RXM 2\"\n";
                  },
                  "error   input-file           file velm.cfg: Can't find PCIe switch, please check the config file! "
                  "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! velm.cfg line: 2" + kLineLeftOut +
                      "error   input-file           file velm.cfg: Can't find PCIe switch, please check the config "
                      "file! Wrong PCIe_SW_DEV/RXM_SLOT=\" format! velm.cfg line: 3" + kLineLeftOut +
                      "summary: 2 errors, 0 warnings, 0 info\n",
                  1},
        // Each record with a faulty line is left out whole, up to the next
        // TYPE line; each fault of a complete record is listed. The sound
        // records place every port.
        CheckCase{"every_faulty_override_record",
                  [](FakeMachine &m, CheckSetup &s) {
                      // As in the other cases with an override file, the firmware's table is
                      // placed in sysfs and -diag is not used.
                      s.diag = false;
                      m.write_file("smbios.cfg",
                                   "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                                   "TYPE=\"9\"\nBUS:DEV.FUN=\"00:1d.0\"\n"
                                   "TYPE=\"41\"\nNAME=\"LAN1\"\nBUS:DEV.FUN=\"00:19.0\"\n"
                                   "TYPE=\"10\"\nNAME=\"\"\nBUS:DEV.FUN=\"00\"\n"
                                   "TYPE=\"9\"\nNAME=\"Slot 3\"\n");
                      s.extra = {"-smbios_cfg", "smbios.cfg"};
                  },
                  "error   input-file           file smbios.cfg: Can't find NAME! smbios.cfg line: 5" + kRecordLeftOut +
                      "error   input-file           file smbios.cfg: Wrong TYPE number 10! smbios.cfg line: 11" +
                      kRecordLeftOut + "error   input-file           file smbios.cfg: Empty NAME! smbios.cfg line: 11" +
                      kRecordLeftOut +
                      "error   input-file           file smbios.cfg: Wrong BUS:DEV.FUN! smbios.cfg line: 11" +
                      kRecordLeftOut +
                      // The line after the last, as -a says it.
                      "error   input-file           file smbios.cfg: Can't find BUS:DEV.FUN! smbios.cfg line: 14" +
                      kRecordLeftOut + "summary: 5 errors, 0 warnings, 0 info\n",
                  1},
        CheckCase{"every_faulty_module_name_line",
                  [](FakeMachine &m, CheckSetup &s) {
                      m.write_file("rxm.cfg", "RXM-Z316\n# fitted\nRXM-Z317 FAST\nRXM-Z317 A_BYPASS\n");
                      s.extra = {"-legacy", "-sys_RXM_cfg", "rxm.cfg"};
                  },
                  "error   input-file           file rxm.cfg: can't find feature for RXM in rxm.cfg file line 1" +
                      kLineLeftOut +
                      "error   input-file           file rxm.cfg: Not supported feature for RXM in rxm.cfg line 3" +
                      kLineLeftOut + "summary: 2 errors, 0 warnings, 0 info\n",
                  1},
        // A file that cannot be read is left out as a whole.
        CheckCase{"unreadable_configuration_file",
                  [](FakeMachine &, CheckSetup &s) { s.extra = {"-config", "missing.cfg"}; },
                  "error   input-file           file missing.cfg: Error: Open file missing.cfg failed." + kFileLeftOut +
                      "summary: 1 error, 0 warnings, 0 info\n",
                  1},
        CheckCase{"configured_ports",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN1/A_BYPASS-C\"\n"
                                      "FUNCTION/NAME/FEATURE=\"1/WAN2/A_BYPASS\"\n"),
                  kClean, 0},
        CheckCase{"feature_against_the_catalogue", configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN1/POE\"\n"),
                  "warning feature-mismatch     port eth1 at 0000:01:00.0: the configuration file gives it another "
                  "feature than the catalogue's A_BYPASS for RXM-Z317: the entry is not applied, -a shows (!); correct "
                  "the FUNCTION/NAME/FEATURE entry, or add -F to let the configuration file win\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"feature_forced", configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN1/POE\"\n", {"-F"}), kClean, 0},
        CheckCase{"slot_name_without_a_number", replace(1, handle(system_slot("Slot A", 0x00, 0x1c, 0), 0x20)),
                  "warning no-segment           port eth1 at 0000:01:00.0: a bypass port (A_BYPASS-C) without a "
                  "segment number, as its slot name \"Slot A\" does not end in a number: -a shows (?); give the slot "
                  "a name that ends in its number (CHANGE_NAME, or a slot override file); -F numbers such segments "
                  "from 200 in morsk.cfg\n"
                  "warning no-segment           port eth2 at 0000:01:00.1: a bypass port (A_BYPASS) without a "
                  "segment number, as its slot name \"Slot A\" does not end in a number: -a shows (?); give the slot "
                  "a name that ends in its number (CHANGE_NAME, or a slot override file); -F numbers such segments "
                  "from 200 in morsk.cfg\nsummary: 0 errors, 2 warnings, 0 info\n",
                  1},
        // Segments are kept to 8 bits: slot 97's (388, 389) meet slot 33's
        // (132, 133), and the later ports go without.
        CheckCase{"slot_numbers_whose_segments_meet", slots_past_63("Slot 33"),
                  "warning no-segment           port eth3 at 0000:02:00.0: a bypass port (A_BYPASS-C) without a "
                  "segment number, as the segments of slot number 97 (388 and up) pass 255 and meet those of another "
                  "slot: -a shows (?); give the slot a number below 64 (CHANGE_NAME, or a slot override file); -F "
                  "numbers such segments from 200 in morsk.cfg\n"
                  "warning no-segment           port eth4 at 0000:02:00.1: a bypass port (A_BYPASS) without a "
                  "segment number, as the segments of slot number 97 (388 and up) pass 255 and meet those of another "
                  "slot: -a shows (?); give the slot a number below 64 (CHANGE_NAME, or a slot override file); -F "
                  "numbers such segments from 200 in morsk.cfg\nsummary: 0 errors, 2 warnings, 0 info\n",
                  1},
        CheckCase{"slot_numbers_whose_segments_do_not_meet", slots_past_63("Slot 34"), kClean, 0},
        CheckCase{"duplicate_panel_name",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN/A_BYPASS-C\"\n"
                                      "FUNCTION/NAME/FEATURE=\"1/WAN/A_BYPASS\"\n"),
                  "warning duplicate-panel-name port eth2 at 0000:01:00.1: its panel name \"WAN\" is also that of port "
                  "eth1 at 0000:01:00.0; give each port its own panel name in the configuration file\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"panel_names_no_interface_can_have",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/WAN 1/A_BYPASS-C\"\n"
                                      "FUNCTION/NAME/FEATURE=\"1/uplink-to-core-2/A_BYPASS\"\n"),
                  "warning panel-name-unusable  port eth1 at 0000:01:00.0: its panel name \"WAN 1\" is not usable as "
                  "an interface name: it contains whitespace" + kNameRules +
                      "warning panel-name-unusable  port eth2 at 0000:01:00.1: its panel name \"uplink-to-core-2\" is "
                      "not usable as an interface name: it is longer than 15 bytes" + kNameRules +
                      "summary: 0 errors, 2 warnings, 0 info\n",
                  1},
        // The kernel's own names race velm's at boot.
        CheckCase{"panel_names_of_the_kernels_form",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"0/eth0/A_BYPASS-C\"\n"
                                      "FUNCTION/NAME/FEATURE=\"1/eth1a/A_BYPASS\"\n"),
                  "warning panel-name-unusable  port eth1 at 0000:01:00.0: its panel name \"eth0\" is not usable as "
                  "an interface name: it has the kernel's own form eth<number>" + kNameRules +
                      "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        // Entries that name no port: a wrong function or bus order, or an empty slot.
        CheckCase{"entry_for_no_function",
                  configured(kSlot1 + "FUNCTION/NAME/FEATURE=\"2/WAN3/A_BYPASS\"\n"),
                  "warning entry-no-port        file velm.cfg: line 2: FUNCTION/NAME/FEATURE=\"2/WAN3/A_BYPASS\" "
                  "reaches no port: no port of slot \"Slot 1\" has function 2; correct the function number: the last "
                  "digit of the port's PCI address in -a\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"bus_order_for_no_bus", configured(kSlot1 + "FUNCTION/NAME/BUS_ORDER=\"0/WAN1/H\"\n"),
                  "warning entry-no-port        file velm.cfg: line 2: FUNCTION/NAME/BUS_ORDER=\"0/WAN1/H\" reaches "
                  "no port: no port of slot \"Slot 1\" with function 0 is on its second bus; correct the bus order: "
                  "H for the port on the slot's second bus, L for the first\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"bus_order_for_the_first_bus", configured(kSlot1 + "FUNCTION/NAME/BUS_ORDER=\"0/WAN1/L\"\n"),
                  kClean, 0},
        CheckCase{"entry_for_an_empty_slot", configured("SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/WAN3/POE\"\n"),
                  "info    entry-no-port        file velm.cfg: line 2: FUNCTION/NAME/FEATURE=\"0/WAN3/POE\" reaches "
                  "no port: no port sits in slot \"Slot 2\"; nothing to do for an empty slot; otherwise check the "
                  "group's SLOT_NAME\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        CheckCase{"renamed_empty_slot", configured("SLOT_NAME=\"Slot 2\"\nCHANGE_NAME=\"Expansion 2\"\n"),
                  "info    config-no-port       type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0: the configuration "
                  "renames it \"Expansion 2\" (CHANGE_NAME), but no port sits in it; nothing to do for an empty "
                  "slot; otherwise check the group's entries\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        CheckCase{"renamed_slot_with_ports", configured(kSlot1 + "CHANGE_NAME=\"Expansion 1\"\n"), kClean, 0},
        // On a second PCI root, below no record's location.
        CheckCase{"port_without_a_record",
                  [](FakeMachine &m, CheckSetup &) {
                      // The card is on bus 5e below 5d:00.0, on a root of its own. On bus 00 it
                      // would not do: a record on the port's own bus is taken as a last resort,
                      // and the port would land in some slot. The foreign card is no bypass port,
                      // so there is no no-segment finding beside the expected one.
                      m.add_pci_nic("eth3", "5d:00.0/5e:00.0", foreign_card(), "00:90:0b:00:00:04", "pci0000:5d");
                  },
                  "warning no-slot-record       port eth3 at 0000:5e:00.0: no slot record names its location or a "
                  "bridge above it: -a shows (!!); give its slot a record in a slot override file (-smbios_cfg), or "
                  "correct the firmware's records\nsummary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"port_with_a_record",
                  [](FakeMachine &m, CheckSetup &s) {
                      // The same card at the same place as in the case above, so that the record
                      // added next is the one difference between the two.
                      m.add_pci_nic("eth3", "5d:00.0/5e:00.0", foreign_card(), "00:90:0b:00:00:04", "pci0000:5d");
                      // Names 5d:00.0, the bridge above the card, and not the card's own address
                      // 5e:00.0. That is enough to place eth3 in Slot 3.
                      s.records.push_back(handle(system_slot("Slot 3", 0x5d, 0x00, 0), 0x22));
                  },
                  kClean, 0},
        // Two modules behind a switch the configuration does not describe:
        // velm numbers their ports as one module's.
        CheckCase{"switch_without_an_entry", behind_switch(foreign_card()),
                  "warning switch-no-entry      type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0: ports eth3, eth4 sit "
                  "behind 2 different bridges below it, all in this one slot (PCIe switch ports 0000:04:01.0, "
                  "0000:04:02.0); add to the configuration file SLOT_NAME=\"Slot 2\" with "
                  "PCIe_SW_DEV/RXM_SLOT=\"1-2/Slot 2\", and name the new slots as you need\n"
                  "summary: 0 errors, 1 warning, 0 info\n",
                  1},
        CheckCase{"switch_of_one_module", behind_switch(plain_module()),
                  "info    switch-no-entry      type 9 record 0x0021 \"Slot 2\" at 0000:00:1d.0: ports eth3, eth4 sit "
                  "behind 2 different bridges below it, all in this one slot (PCIe switch ports 0000:04:01.0, "
                  "0000:04:02.0); nothing to do for one module with a switch of its own; for slots behind a switch, "
                  "add to the configuration file SLOT_NAME=\"Slot 2\" with PCIe_SW_DEV/RXM_SLOT=\"1-2/Slot 2\", and "
                  "name the new slots as you need\nsummary: 0 errors, 0 warnings, 1 info\n",
                  0},
        CheckCase{"switch_with_its_entry",
                  behind_switch(foreign_card(), "SLOT_NAME=\"Slot 2\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/Slot 2\"\n"), kClean,
                  0},
        CheckCase{"switch_entry_for_an_empty_port",
                  behind_switch(foreign_card(),
                                "SLOT_NAME=\"Slot 2\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/Slot 2\"\n"
                                "PCIe_SW_DEV/RXM_SLOT=\"3-3/Slot 3\"\n"),
                  "warning no-function          type 9 switch slot \"Slot 3\" at 0000:04:03.0: no PCI function "
                  "0000:04:03.0 on this machine; correct the record's bus address, or give it in a slot override file "
                  "(-smbios_cfg)\n"
                  "info    config-no-port       type 9 switch slot \"Slot 3\" at 0000:04:03.0: the configuration's "
                  "PCIe_SW_DEV/RXM_SLOT entry adds this slot, but no port sits in it; nothing to do for an empty slot; "
                  "otherwise check the group's entries\nsummary: 0 errors, 1 warning, 1 info\n",
                  1}),
    [](const ::testing::TestParamInfo<CheckCase> &p) { return std::string(p.param.name); });

// On every sample machine: one finding per line, then the summary, and the
// exit status the summary calls for.
class CheckEveryMachine : public ::testing::TestWithParam<velm::test::SampleRun> {};

// Checks the form of the list and not its contents: each line but the last must start with a
// severity, and the summary and the exit status must agree with a count of those lines. A new
// sample machine thus needs no expected text here.
TEST_P(CheckEveryMachine, EndsInItsSummary) {
    FakeMachine machine;
    std::vector<std::string> args{"-check"};
    // build() fills the machine and returns the options to use with it, so it has to run before
    // velm does. The options go behind -check.
    std::vector<std::string> options = GetParam().build(machine);
    args.insert(args.end(), options.begin(), options.end());
    // A run without a directory of its own passes an empty string on; otherwise the name is turned
    // into a path inside this machine.
    std::string cwd = GetParam().cwd.empty() ? "" : machine.path(GetParam().cwd);
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), args, cwd);

    // Must be an ASSERT: back() on an empty string in the next check is undefined.
    ASSERT_FALSE(r.out.empty());
    // The loop below relies on this. With a line end as the last character, each find() succeeds;
    // without one, end would be npos, end + 1 would wrap to 0 and the loop would start over
    // without end.
    ASSERT_EQ(r.out.back(), '\n');
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find('\n', at);
        // The line end is left out of the stored line, and a blank line would be stored as an
        // empty string, which then fails the severity check.
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // Indexed by severity: 0 for errors, 1 for warnings, 2 for info.
    unsigned counted[3] = {};
    // Leaves out the last line, the summary. Writing the bound as i + 1 < size() avoids
    // subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string &line = lines[i];
        // The severity is padded to a column of eight characters, and the blanks are part of the
        // test: "error" takes three, "warning" one and "info" four. A line such as "errors ..."
        // therefore does not count as a finding.
        int severity = line.starts_with("error   ")   ? 0
                       : line.starts_with("warning ") ? 1
                       : line.starts_with("info    ") ? 2
                                                      : -1;
        // Stops the test before the next line would use -1 as an index, and shows the line that
        // has no known severity.
        ASSERT_GE(severity, 0) << line;
        ++counted[severity];
    }
    // The singular is for exactly 1, so 0 takes the plural: counts of 0, 1 and 2 give "summary: 0
    // errors, 1 warning, 2 info". "info" has a single form.
    std::string summary = "summary: " + std::to_string(counted[0]) + (counted[0] == 1 ? " error, " : " errors, ") +
                          std::to_string(counted[1]) + (counted[1] == 1 ? " warning, " : " warnings, ") +
                          std::to_string(counted[2]) + " info";
    EXPECT_EQ(lines.back(), summary) << r.out;
    // Info lines do not count towards the status: three info lines alone give 0, and a single
    // warning gives 1.
    EXPECT_EQ(r.status, counted[0] + counted[1] > 0 ? 1 : 0) << r.out;
}

// The runs come from the sample machines' own list, so one added there is checked here without a
// change. Each run's name ends up in the test's name and must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(SampleRuns, CheckEveryMachine, ::testing::ValuesIn(velm::test::sample_runs()),
                         [](const ::testing::TestParamInfo<velm::test::SampleRun> &p) { return p.param.name; });

}  // namespace
