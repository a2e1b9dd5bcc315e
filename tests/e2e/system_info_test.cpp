// velm -sysinfo over a fake machine.

#include <gtest/gtest.h>

#include <string>

#include "harness/fake_machine.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"

namespace {

class SysinfoMachine : public ::testing::Test {
protected:
    SysinfoMachine() {
        velm::test::build_module_behind_switch_machine(machine);
        slot_file = velm::test::write_slot_override_file(machine, velm::test::module_behind_switch_slots());
    }

    velm::test::FakeMachine machine;
    std::string slot_file;
};

// Slot lines show the model of the slot's first port; Slot 2 holds no module.
const std::string kReport =
    "Onboard_cnt: 2\n"
    "Slot_cnt: 2\n"
    "LAN1: Onboard\n"
    "LAN2: Onboard\n"
    "Slot 1: RXM-Z317\n"
    "Slot 2: \n";

TEST_F(SysinfoMachine, CountsAndNamesOnboardDevicesAndSlots) {
    velm::test::CommandResult r = velm::test::run_velm(machine.root(), {"-sysinfo", "-smbios_cfg", slot_file});
    EXPECT_EQ(r.out, kReport);
    EXPECT_EQ(r.status, 0);
}

TEST_F(SysinfoMachine, DebugModeDumpsTheSlotTableFirst) {
    velm::test::CommandResult r =
        velm::test::run_velm(machine.root(), {"-sysinfo", "-smbios_cfg", slot_file, "-ML", "2"});
    // Device IDs stand in the order the scan met them, which is the order of
    // the directory: either controller may come first.
    auto tail_with = [](const char *first, const char *second) {
        return std::string("slot name:           type root port: port count: vid:  did:  cnt:  model name:  \n"
                           "LAN1                 41   00:19.00   0x01        8086  1533  1     Onboard             \n"
                           "LAN2                 41   00:1f.06   0x01        8086  15b8  1     Onboard             \n"
                           "Slot 1               9    00:1c.00   0x03        8086  ") +
               first + "     \n                                                 8086  " + second + "     RXM-Z317            \n"
               "Slot 2               9    00:1d.00   0x00                            \n" +
               kReport;
    };
    const std::string one = tail_with("1521  2", "10d3  1");
    const std::string other = tail_with("10d3  1", "1521  2");
    ASSERT_GE(r.out.size(), one.size());
    std::string tail = r.out.substr(r.out.size() - one.size());
    EXPECT_TRUE(tail == one || tail == other) << r.out;
    // The port scan's trace came before.
    EXPECT_NE(r.out.find("1 6 match str::00:1c.0\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
