/*
 * Looks up I2C bus numbers on a fake machine, by a part of an adapter's name or by a switch's root
 * bus and channel. The fixture lays out two adapters, and a test may add or remove entries before
 * it makes the call. A search that finds nothing still returns VELM_OK, so the results start at
 * 255, a bus number no adapter here has: only a changed value shows a match.
 */
#include <gtest/gtest.h>

#include <string>

#include "bypass/i2c_adapters.h"
#include "harness/capture_stdout.h"
#include "harness/fake_i2c.h"
#include "harness/library_state.h"
#include "libvelm.h"

namespace {

using velm::test::add_i2c_adapter;
using velm::test::add_i2c_mux_channel;
using velm::test::capture_stdout;

class I2cAdapters : public velm::test::MachineTest {
protected:
    I2cAdapters() {
        smbus_ = machine.add_pci_function("00:1f.3");
        i2c0_ = add_i2c_adapter(machine, 0, "SMBus I801 adapter at 9000", smbus_);
        std::string designware = machine.add_pci_function("00:15.0");
        add_i2c_adapter(machine, 1, "Synopsys DesignWare I2C adapter", designware);
    }
    std::string smbus_;
    std::string i2c0_;
};

TEST_F(I2cAdapters, FindsAnAdapterByAPartOfItsName) {
    int32_t result = 255;
    EXPECT_EQ(get_x86_i2c_port_number(&result, "SMBus I801"), VELM_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(get_x86_i2c_port_number(&result, "Synopsys DesignWare I2C adapter"), VELM_OK);
    EXPECT_EQ(result, 1);
}

TEST_F(I2cAdapters, NoMatchLeavesTheResult) {
    int32_t result = 255;
    EXPECT_EQ(get_x86_i2c_port_number(&result, "smbus i801"), VELM_OK);  // case matters
    EXPECT_EQ(result, 255);
}

TEST_F(I2cAdapters, AnUnreadableNameFileIsSteppedOver) {
    // Adapter 0 would match first. Without its name file the search has to go on to adapter 7
    // instead of stopping with an error.
    machine.remove(i2c0_ + "/name");
    add_i2c_adapter(machine, 7, "SMBus I801 adapter at f000", machine.add_pci_function("00:1f.4"));
    int32_t result = 255;
    EXPECT_EQ(get_x86_i2c_port_number(&result, "SMBus I801"), VELM_OK);
    EXPECT_EQ(result, 7);
}

TEST_F(I2cAdapters, SwitchChannelsAreFoundByTheMuxPattern) {
    // Bus 12 is channel 3 of the switch below bus 0, so the lookup for root 0 and channel 3 gives
    // 12.
    add_i2c_mux_channel(machine, 12, 0, i2c0_, 3);
    int32_t result = 255;
    g_debug_message_open = 1;
    std::string out = capture_stdout([&] { EXPECT_EQ(get_i2c_mux_port_number(&result, 0, 3), VELM_OK); });
    EXPECT_EQ(result, 12);
    EXPECT_EQ(out.rfind("Found I2C mux port: i2c-0-mux (chan_id 3)\n", 0), 0u) << out;
    EXPECT_NE(out.find("Root bus: i2c-12, founded.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("I2C mux port number: 12\n"), std::string::npos) << out;

    // Set back to 255, or the 12 found above would hide that channel 4 wrote nothing.
    result = 255;
    EXPECT_EQ(get_i2c_mux_port_number(&result, 0, 4), VELM_OK);
    EXPECT_EQ(result, 255);
}

TEST_F(I2cAdapters, AMissingAdapterDirectoryIsAnError) {
    machine.remove("sys/class/i2c-adapter");
    int32_t result = 255;
    std::string out = capture_stdout([&] { EXPECT_EQ(get_x86_i2c_port_number(&result, "SMBus I801"), VELM_ERR_OPEN_DIR); });
    EXPECT_EQ(out, "Error: Cannot access /sys/class/i2c-adapter\n");
    EXPECT_EQ(result, 255);
    EXPECT_EQ(get_i2c_mux_port_number(&result, 0, 1), VELM_ERR_OPEN_DIR);
}

}  // namespace
