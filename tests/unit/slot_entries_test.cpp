// The slot pass: slot renames and the slots behind PCIe switches, over a
// fake machine's sysfs.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/capture_stdout.h"
#include "harness/fake_pcie_switch.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "platform/pcie_switch.h"
#include "platform/slot_entries.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

// A plain copy of one slot table entry. The defaulted comparison covers all six fields, so a test
// that compares slots also pins the source name and path, not just the location.
struct Slot {
    std::string name;
    std::string source;
    uint8_t type, bus, dev, fun;
    std::string path;
    bool operator==(const Slot &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Slot.
// The casts to int keep uint8_t values from being written as characters, and std::dec undoes
// std::hex for whatever the stream prints next.
void PrintTo(const Slot &s, std::ostream *os) {
    *os << "{'" << s.name << "' source '" << s.source << "' type " << int(s.type) << " " << std::hex << int(s.bus)
        << ":" << int(s.dev) << "." << int(s.fun) << std::dec << " path '" << s.path << "'}";
}

// The three constants build on one another, so their order matters: within one source file they
// are initialized from top to bottom.
const std::string kRootPath = "/sys/devices/pci0000:00/0000:00:1c.0";
const std::string kSwitchPath = kRootPath + "/0000:03:00.0";
// What remains of a replaced slot: both names empty, the location set to 255, the type still 9,
// and the path set to the directory where its child was looked for. The entry stays in the table,
// so the indexes of the others do not move.
const Slot kCleared{"", "", 9, 255, 255, 255, kRootPath};

// A slot made by a switch entry has an empty source name, since the firmware did not report it.
// Its path is the directory of the switch's upstream port, one level above the downstream port
// given by bus and dev.
Slot added(const std::string &name, uint8_t bus, uint8_t dev, const std::string &path = kSwitchPath) {
    return {name, "", 9, bus, dev, 0, path};
}

// Tests fill the table with add_slot, run a configuration over it and compare the result through
// slots(). The table lives in the machine state, so a second run in the same test starts from what
// the first one left.
class SlotEntries : public velm::test::MachineTest {
protected:
    // Gives the entry the same current and source name, as for a slot not yet renamed. smbios_path
    // stays empty, so a lookup for this slot starts at the PCI root.
    void add_slot(const std::string &name, uint8_t type, uint8_t bus, uint8_t dev, uint8_t fun) {
        smbios_slot_entry &slot = velm::test::machine_state().slots.emplace_back();
        velm::text::copy_text(slot.slot_name, name);
        velm::text::copy_text(slot.source_slot_name, name);
        slot.type = type;
        slot.bus = bus;
        slot.dev = dev;
        slot.fun = fun;
    }

    // Runs the pass over `content`; returns what it printed, the path written as FILE.
    std::string run(const std::string &content, velm_status expected) {
        machine.write_file("velm.cfg", content);
        std::string path = machine.path("velm.cfg");
        // The status check does not end the test when it fails, so the output is still captured
        // and returned for the caller to compare.
        std::string out = capture_stdout([&] { EXPECT_EQ(velm_check_conf_file_SW(path.c_str(), velm::test::machine_state().slots), expected); });
        // The path depends on where the fake machine lives, so it is replaced to let tests compare
        // whole messages. Searching on from the same position is enough, because FILE cannot match
        // the path again.
        for (size_t at = out.find(path); at != std::string::npos; at = out.find(path, at)) out.replace(at, path.size(), "FILE");
        return out;
    }

    static std::vector<Slot> slots() {
        std::vector<Slot> result;
        for (uint32_t i = 0; i < velm::test::machine_state().slots.size(); ++i) {
            const smbios_slot_entry &s = velm::test::slot_at(i);
            result.push_back({s.slot_name, s.source_slot_name, s.type, s.bus, s.dev, s.fun, s.smbios_path});
        }
        return result;
    }
};

// A slot record for the root port 00:1c.0, a switch below it (upstream port
// 03:00.0, downstream ports on bus 04) with a NIC behind each downstream port.
class SwitchSlot : public SlotEntries {
protected:
    SwitchSlot() {
        // The downstream ports have the device numbers 1 to 4 and 0xa to 0xc, so ranges can be
        // tried with digits as well as hexadecimal letters.
        velm::test::FakePcieSwitch made = velm::test::add_pcie_switch(machine, "00:1c.0", 0x03, {1, 2, 3, 4, 0xa, 0xb, 0xc});
        for (size_t i = 0; i < made.downstream.size(); ++i) {
            char bus[8];
            // Gives the NICs buses of their own, counting up from 05: the one behind 04:01.0 is
            // 05:00.0, and the seventh, behind 04:0c.0, is 0b:00.0.
            std::snprintf(bus, sizeof bus, "%02zx", 5 + i);
            machine.add_pci_nic("eth" + std::to_string(i), made.downstream[i] + "/" + bus + ":00.0", {},
                                "00:11:22:33:44:0" + std::to_string(i));
        }
        // The location has to be that of the root port above the switch, because the lookup starts
        // from the slot's own location.
        add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    }
};

TEST_F(SwitchSlot, ASwitchEntryReplacesTheSlotByItsDownstreamPorts) {
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-4/RXM 1\"\n", VELM_OK), "");
    // The range 1-4 gives four slots with the same name on bus 04, the bus of the downstream
    // ports. They are appended in order of device number after the cleared entry.
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, added("RXM 1", 4, 1), added("RXM 1", 4, 2), added("RXM 1", 4, 3),
                                          added("RXM 1", 4, 4)}));
}

struct RangeCase {
    const char *value;
    std::vector<uint8_t> devices;
};

void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.value; }

// Deriving from SwitchSlot gives each case a newly built machine and table, so the slots added by
// one range cannot show up in the next.
class SwitchRanges : public SwitchSlot, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SwitchRanges, AddOneSlotPerDeviceNumber) {
    const RangeCase &c = GetParam();
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"" + std::string(c.value) + "\"\n", VELM_OK), "");
    std::vector<Slot> expected{kCleared};
    for (uint8_t d : c.devices) expected.push_back(added("RXM", 4, d));
    EXPECT_EQ(slots(), expected);
}

// Device numbers are hexadecimal in either case, and a reversed range still adds its slots in
// ascending order. Separators in a row count as one, so "-1--2-//RXM/" splits into 1, 2 and RXM,
// and a fourth token such as x is ignored. The values 101 and 102 end up as 1 and 2, which are
// their low eight bits.
INSTANTIATE_TEST_SUITE_P(Cases, SwitchRanges,
                         ::testing::Values(RangeCase{"4-1/RXM", {1, 2, 3, 4}}, RangeCase{"a-c/RXM", {10, 11, 12}},
                                           RangeCase{"C-A/RXM", {10, 11, 12}}, RangeCase{"3-3/RXM", {3}},
                                           RangeCase{"-1--2-//RXM/", {1, 2}}, RangeCase{"101-102/RXM/x", {1, 2}}));

TEST_F(SwitchSlot, TwoEntriesShareOneLookup) {
    g_debug_message_open = 1;
    // The comment line between the two entries does not end the group, so both still belong to
    // Slot 1 and can use the same lookup result.
    std::string out = run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\n# next module\n"
                          "PCIe_SW_DEV/RXM_SLOT=\"3-4/RXM 2\"\n",
                          VELM_OK);
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, added("RXM 1", 4, 1), added("RXM 1", 4, 2), added("RXM 2", 4, 3),
                                          added("RXM 2", 4, 4)}));
    // The trace of a successful lookup: the directory searched, the child found in it, and that
    // child's bus, device and function.
    size_t first = out.find("get_pcie_switch_bus\n" + kRootPath + "\n03:00.0\n3\n0\n0\n");
    EXPECT_NE(first, std::string::npos) << out;
    // The second search starts just past the first hit, so it finds something only if the lookup
    // ran again for the second entry.
    EXPECT_EQ(out.find("get_pcie_switch_bus\n", first + 1), std::string::npos) << out;
    // The entry's trace shows its value, the three tokens and then one path line for each slot
    // added, here two for the range 1-2.
    EXPECT_NE(out.find("1-2/RXM 1\nSplitting string \"1-2/RXM 1\" into tokens:\n1\n2\nRXM 1\nsmbios path " + kSwitchPath +
                       "\nsmbios path " + kSwitchPath + "\n"),
              std::string::npos)
        << out;
}

// The slot's other entries, and the ports' entries, are not this pass's.
TEST_F(SwitchSlot, PortEntriesAreSkipped) {
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"x\"\nFUNCTION/NAME/BUS_ORDER=\"y\"\n", VELM_OK), "");
    // The path is still empty, so no lookup result was stored for the slot either.
    EXPECT_EQ(slots(), (std::vector<Slot>{{"Slot 1", "Slot 1", 9, 0, 0x1c, 0, ""}}));
}

struct WrongCase {
    std::string value;
    std::string messages;
};

// Cut to 12 characters because one case holds a name of 256, which would flood the test listing.
void PrintTo(const WrongCase &c, std::ostream *os) { *os << c.value.substr(0, 12); }

class WrongSwitchEntries : public SwitchSlot, public ::testing::WithParamInterface<WrongCase> {};

// The lookup comes first; the entry's own fault stops the pass before the
// slot is cleared, so a faulty entry changes nothing.
TEST_P(WrongSwitchEntries, AreRefusedAtTheirLine) {
    const WrongCase &c = GetParam();
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\n\nPCIe_SW_DEV/RXM_SLOT=\"" + c.value + "\"\n",
                  VELM_ERR_CONF_FILE_FORMAT),
              c.messages);
    // The lookup succeeded here, yet the slot's path is still empty: its result reaches the table
    // only once the entry has been accepted.
    EXPECT_EQ(slots(), (std::vector<Slot>{{"Slot 1", "Slot 1", 9, 0, 0x1c, 0, ""}}));
}

// The first four values yield fewer than the three tokens needed: two, one, two and none. The last
// is well formed, but its name is one character over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongSwitchEntries,
    ::testing::Values(WrongCase{"1-4", "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! FILE line: 3\n"},
                      WrongCase{"/RXM", "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! FILE line: 3\n"},
                      WrongCase{"4/RXM", "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! FILE line: 3\n"},
                      WrongCase{"", "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! FILE line: 3\n"},
                      WrongCase{"1-4/" + std::string(256, 'n'), "Name longer than 255 characters! FILE line: 3\n"}));

TEST_F(SlotEntries, ASlotWithoutAChildDeviceIsClearedWithoutNewSlots) {
    velm::test::add_root_port(machine, "00:1c.0");
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    add_slot("LAN1", kSmbiosOnboardDevice, 0x00, 0x19, 0);
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-4/RXM 1\"\n", VELM_OK), "");
    // Finding no child is not an error: the pass returns VELM_OK and still clears the slot, with
    // the path of the directory searched. The onboard device, type 41, is left as it was.
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, {"LAN1", "LAN1", 41, 0, 0x19, 0, ""}}));
}

TEST_F(SlotEntries, ASlotNotDirectlyBelowTheRootCannotBeSearched) {
    velm::test::add_pcie_switch(machine, "00:1c.0", 0x03, {1});
    add_slot("Slot 1", kSmbiosSystemSlot, 0x03, 0x00, 0);
    // The device 03:00.0 exists, but below 00:1c.0, and the slot's empty path gives no way to it.
    // The lookup prints its own message first, then the pass reports the line of the entry.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-4/RXM 1\"\n", VELM_ERR_CONF_FILE_FORMAT),
              "Can't find PCIe switch, please check the config file!\n"
              "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! FILE line: 2\n");
    EXPECT_EQ(slots(), (std::vector<Slot>{{"Slot 1", "Slot 1", 9, 3, 0, 0, ""}}));
}

// Behind the first switch's downstream port 04:01.0 sits a second switch
// (upstream port 05:00.0, downstream ports on bus 06).
TEST_F(SlotEntries, ANestedSwitchIsFoundThroughTheAddedSlotsPath) {
    velm::test::FakePcieSwitch outer = velm::test::add_pcie_switch(machine, "00:1c.0", 0x03, {1, 2});
    velm::test::FakePcieSwitch inner = velm::test::add_pcie_switch(machine, outer.downstream[0], 0x05, {1, 2});
    machine.add_pci_nic("eth0", inner.downstream[0] + "/07:00.0", {}, "00:11:22:33:44:00");
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    // The first group turns port 04:01.0 into the slot RXM A. The second group then looks below
    // that slot's stored path plus its location, which leads to 05:00.0, so the groups must come
    // in this order.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-1/RXM A\"\nPCIe_SW_DEV/RXM_SLOT=\"2-2/RXM B\"\n"
                  "SLOT_NAME=\"RXM A\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM C\"\n",
                  VELM_OK),
              "");
    const std::string below_a = kSwitchPath + "/0000:04:01.0";
    // RXM A is cleared in place at index 1, while the slots of the inner switch go to the end,
    // after RXM B.
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, {"", "", 9, 255, 255, 255, below_a}, added("RXM B", 4, 2),
                                          added("RXM C", 6, 1, below_a + "/0000:05:00.0"),
                                          added("RXM C", 6, 2, below_a + "/0000:05:00.0")}));
}

TEST_F(SlotEntries, AGroupForAnUnknownSlotFails) {
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    // A group without entries is accepted for a known slot. For an unknown name the SLOT_NAME line
    // itself is the error, even though the entry below it is one this pass skips.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nSLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/LAN1/POE\"\n",
                  VELM_ERR_CONF_FILE_FORMAT),
              "Can't find SLOT_NAME in SMBIOS type9/41 record! FILE line: 2\n");
}

TEST_F(SlotEntries, ChangeNameRenamesEverySlotOfTheFirmwareName) {
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 4);
    add_slot("Slot 2", kSmbiosSystemSlot, 0x00, 0x1d, 0);
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"LAN module\"\n", VELM_OK), "");
    // Only the current name changes. The source name keeps the firmware's text, which is what lets
    // a later group still find the slot by it.
    EXPECT_EQ(slots(), (std::vector<Slot>{{"LAN module", "Slot 1", 9, 0, 0x1c, 0, ""},
                                          {"LAN module", "Slot 1", 9, 0, 0x1c, 4, ""},
                                          {"Slot 2", "Slot 2", 9, 0, 0x1d, 0, ""}}));
}

// A later group names the slot by its new name, or again by the firmware's.
TEST_F(SlotEntries, ARenamedSlotAnswersToBothNames) {
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    add_slot("Slot 2", kSmbiosSystemSlot, 0x00, 0x1d, 0);
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"LAN module\"\n"
                  "SLOT_NAME=\"LAN module\"\nCHANGE_NAME=\"Front module\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(slots()[0], (Slot{"Front module", "Slot 1", 9, 0, 0x1c, 0, ""}));
    // This run works on the table left by the first, where the slot is now called Front module, so
    // Slot 1 can match only through the source name.
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"Rear module\"\n", VELM_OK), "");
    EXPECT_EQ(slots(), (std::vector<Slot>{{"Rear module", "Slot 1", 9, 0, 0x1c, 0, ""},
                                          {"Slot 2", "Slot 2", 9, 0, 0x1d, 0, ""}}));
}

TEST_F(SwitchSlot, AddedSlotsAreRenamedByTheirCurrentName) {
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\nSLOT_NAME=\"RXM 1\"\nCHANGE_NAME=\"Bay 1\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, added("Bay 1", 4, 1), added("Bay 1", 4, 2)}));
}

// Slots added under the name of the slot they replace answer to it; the
// cleared slot answers, with them, to the empty name.
TEST_F(SwitchSlot, AddedSlotsTakeOverTheNameOfTheSlotTheyReplace) {
    const std::string replace = "SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/Slot 1\"\n";
    EXPECT_EQ(run(replace + "SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"Bay\"\n", VELM_OK), "");
    // The cleared entry lost both of its names, so the second group finds just the two added
    // slots.
    EXPECT_EQ(slots(), (std::vector<Slot>{kCleared, added("Bay", 4, 1), added("Bay", 4, 2)}));

    // The first run renamed the added slots to Bay, so the table is rebuilt before the same
    // replacement is tried with another second group.
    velm::test::machine_state().slots.clear();
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    EXPECT_EQ(run(replace + "SLOT_NAME=\"\"\nCHANGE_NAME=\"Spare\"\n", VELM_OK), "");
    // The empty name matches the cleared slot, and also the added ones, since their source name is
    // empty. The rename therefore reaches all three entries.
    Slot spare = kCleared;
    spare.name = "Spare";
    EXPECT_EQ(slots(), (std::vector<Slot>{spare, added("Spare", 4, 1), added("Spare", 4, 2)}));
}

TEST_F(SlotEntries, ANewNameOf256IsRefused) {
    add_slot("Slot 1", kSmbiosSystemSlot, 0x00, 0x1c, 0);
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"" + std::string(256, 'n') + "\"\n", VELM_ERR_CONF_FILE_FORMAT),
              "Name longer than 255 characters! FILE line: 2\n");
    // The refused name is not stored in shortened form: the old one stays. The run below shows
    // that 255 characters are still accepted.
    EXPECT_EQ(slots()[0].name, "Slot 1");
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nCHANGE_NAME=\"" + std::string(255, 'n') + "\"\n", VELM_OK), "");
    EXPECT_EQ(slots()[0].name, std::string(255, 'n'));
}

// The slot table has no fixed size: slots added past 512 entries are kept.
TEST_F(SwitchSlot, AddedSlotsPastFiveHundredTwelveAreAllKept) {
    // With the fixture's Slot 1 at index 0 this makes 508 entries. The first range adds three and
    // the second one, filling 512, so the third entry's slot is the first past that size, at index
    // 512.
    for (int i = 0; i < 507; ++i) add_slot("Other " + std::to_string(i), kSmbiosOnboardDevice, 0x10, 0, 0);
    ASSERT_EQ(velm::test::machine_state().slots.size(), 508u);
    EXPECT_EQ(run("SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-3/RXM 1\"\nPCIe_SW_DEV/RXM_SLOT=\"4-4/RXM 2\"\n"
                  "PCIe_SW_DEV/RXM_SLOT=\"a-a/RXM 3\"\n",
                  VELM_OK),
              "");
    EXPECT_EQ(velm::test::machine_state().slots.size(), 513u);
    EXPECT_EQ(slots()[508], added("RXM 1", 4, 1));
    EXPECT_EQ(slots()[511], added("RXM 2", 4, 4));
    EXPECT_EQ(slots()[512], added("RXM 3", 4, 0xa));
}

// A switch nested so deep that its slots' path would pass 255 characters.
TEST_F(SlotEntries, APathLongerThan255IsRefused) {
    // Each location adds 13 characters to the path, as in "/0000:04:01.0". From 243 the slot's own
    // location already gives 256. From 230 it gives 243, which still fits, and the upstream port
    // 0000:05:00.0 then brings it to 256.
    for (size_t length : {230u, 243u}) {
        velm::test::machine_state().slots.clear();
        std::string deep = kRootPath + "/" + std::string(length - kRootPath.size() - 1, 'd');
        machine.make_dir(deep.substr(1) + "/0000:04:01.0/0000:05:00.0");
        add_slot("Deep", kSmbiosSystemSlot, 0x04, 0x01, 0);
        // Set by hand, because add_slot leaves the path empty and the search would then start at
        // the PCI root instead of the deep directory.
        velm::text::copy_text(velm::test::slot_at(0).smbios_path, deep);
        EXPECT_EQ(run("SLOT_NAME=\"Deep\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM\"\n", VELM_ERR_CONF_FILE_FORMAT),
                  "PCIe switch path longer than 255 characters! FILE line: 2\n")
            << length;
        EXPECT_EQ(velm::test::machine_state().slots.size(), 1u);
    }
}

class SwitchSearch : public velm::test::MachineTest {};

TEST_F(SwitchSearch, SkipsThePortsOwnServiceEntries) {
    velm::test::add_root_port(machine, "00:1c.4");
    uint8_t location[3] = {0x00, 0x1c, 4};
    char path[kNameSize] = "";
    // A result of 0 means that no child device was found. The location stays as passed in, but the
    // path is filled with the directory searched, which is the path a cleared slot shows in the
    // tests of the whole pass.
    EXPECT_EQ(get_pcie_switch_bus(location, path), 0);
    EXPECT_STREQ(path, "/sys/devices/pci0000:00/0000:00:1c.4");
    EXPECT_EQ(location[0], 0x00);
    EXPECT_EQ(location[1], 0x1c);
    EXPECT_EQ(location[2], 4);
}

TEST_F(SwitchSearch, FindsTheUpstreamPortBelowTheDevice) {
    velm::test::add_pcie_switch(machine, "00:1c.4", 0x02, {1, 2});
    uint8_t location[3] = {0x00, 0x1c, 4};
    char path[kNameSize] = "";
    // A result of 1 means that a child was found, and its location replaces the one passed in. The
    // path still names the directory searched, without the child, so the switch's own path is this
    // one plus the new location.
    EXPECT_EQ(get_pcie_switch_bus(location, path), 1);
    EXPECT_EQ(location[0], 0x02);
    EXPECT_EQ(location[1], 0x00);
    EXPECT_EQ(location[2], 0);
    EXPECT_STREQ(path, "/sys/devices/pci0000:00/0000:00:1c.4");

    uint8_t downstream[3] = {0x03, 0x02, 0};
    // A path that is not empty is where the search starts: the location is appended to it, giving
    // the directory of port 03:02.0.
    char below[kNameSize] = "/sys/devices/pci0000:00/0000:00:1c.4/0000:02:00.0";
    EXPECT_EQ(get_pcie_switch_bus(downstream, below), 0);  // nothing behind this downstream port
    EXPECT_STREQ(below, "/sys/devices/pci0000:00/0000:00:1c.4/0000:02:00.0/0000:03:02.0");
}

TEST_F(SwitchSearch, AMissingDirectoryIsAnError) {
    uint8_t location[3] = {0x05, 0x00, 0};
    char path[kNameSize] = "";
    std::string out = capture_stdout([&] { EXPECT_EQ(get_pcie_switch_bus(location, path), VELM_ERR_CONF_FILE_FORMAT); });
    EXPECT_EQ(out, "Can't find PCIe switch, please check the config file!\n");
    // The location is left unchanged when the lookup fails.
    EXPECT_EQ(location[0], 0x05);
}

}  // namespace
