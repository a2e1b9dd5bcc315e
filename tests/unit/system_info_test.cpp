// -sysinfo: what sits where, and the slot table dump of debug mode.

#include <gtest/gtest.h>

#include <string>

#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "report/system_info.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::test::capture_stdout;

class SystemInfo : public velm::test::MachineTest {
protected:
    // Opens the library before each test body fills in its slots and ports. gtest's ASSERT macros
    // cannot be used in a constructor, hence EXPECT.
    SystemInfo() { EXPECT_EQ(velm_open(), VELM_OK); }

    // Appends one port; the designation and the type together say which record it belongs to.
    void add_port(const char *slot, uint8_t type, const char *model) {
        eth_device_entry &port = velm::test::machine_state().ports.emplace_back();
        velm::text::copy_text(port.slot_name, slot);
        port.smbios_type = type;
        velm::text::copy_text(port.model, model);
    }
};

TEST_F(SystemInfo, NamesWhatServesEachOnboardDesignationAndSitsInEachSlot) {
    velm::test::fill_slot_table({{41, "LAN1", "00:19.0"}, {9, "Slot 1", "00:1c.0"}, {9, "", "00:1d.0"},
                                 {9, "Slot 3", "00:1e.0"}, {41, "LAN2", "00:1f.6"}});
    velm::text::copy_text(velm::test::slot_at(1).module_model, "RXM-Z317");
    add_port("LAN1", 41, "");
    add_port("LAN1", 41, "I210_CO");  // a designation shared by two ports prints twice
    add_port("", 41, "X553_CO");      // no slot name: not listed
    add_port("Slot 1", 9, "RXM-Z317");
    add_port("LAN2", 41, "");
    // The two counts are printed as they are set here, not counted from the table, which holds two
    // onboard records and three slots.
    velm::test::machine_state().info.onboard_number = 3;
    velm::test::machine_state().info.slot_number = 2;
    std::string out = capture_stdout([] { EXPECT_EQ(velm_print_system_info(), VELM_OK); });
    // Onboard lines come first, one for each named port, with "Onboard" where the model is empty.
    // Then come the slots, where the one without a name is left out and an empty one keeps its
    // line.
    EXPECT_EQ(out,
              "Onboard_cnt: 3\n"
              "Slot_cnt: 2\n"
              "LAN1: Onboard\n"
              "LAN1: I210_CO\n"
              "LAN2: Onboard\n"
              "Slot 1: RXM-Z317\n"
              "Slot 3: \n");
}

TEST_F(SystemInfo, TheDumpPrintsNothingWithoutDebug) {
    velm::test::fill_slot_table({{9, "Slot 1", "00:1c.0"}});
    EXPECT_EQ(capture_stdout([] { debug_slot_table(velm::test::machine_state()); }), "");
}

TEST_F(SystemInfo, TheDumpStacksFurtherDeviceIdsUnderTheFirst) {
    velm::test::fill_slot_table({{9, "Slot 1", "00:1c.0"}, {41, "LAN1", "00:19.7"}});
    smbios_slot_entry &slot = velm::test::slot_at(0);
    // Printed as the port count 0x03. It matches the counts per device id below, 2 + 1.
    slot.match_count = 3;
    slot.vendor_id = 0x8086;
    slot.device_ids[0] = 0x1521;
    slot.device_ids[1] = 0x10d3;
    slot.device_id_counts[0] = 2;
    slot.device_id_counts[1] = 1;
    // Says how many of the ids are in use, and so how many rows the slot takes. The model name
    // stands on the last of them.
    slot.device_id_number = 2;
    velm::text::copy_text(slot.module_model, "RXM-Z317");
    g_debug_message_open = 1;
    EXPECT_EQ(capture_stdout([] { debug_slot_table(velm::test::machine_state()); }),
              "slot name:           type root port: port count: vid:  did:  cnt:  model name:  \n"
              "Slot 1               9    00:1c.00   0x03        8086  1521  2     \n"
              "                                                 8086  10d3  1     RXM-Z317            \n"
              "LAN1                 41   00:19.07   0x00        "
              "                    \n");
}

}  // namespace
