#pragma once

// I2C adapters of a fake machine, as the kernel shows them: sys/class/i2c-adapter/i2c-N
// links into the device that provides the bus, each adapter with a "name" file.

#include <string>
#include <string_view>

#include "harness/fake_machine.h"

namespace velm::test {

// Adapter i2c-`number` named `name`, provided by the device directory `parent_dir`
// (relative to the root, e.g. an SMBus controller's PCI function, or a switch channel).
// Returns the adapter's directory relative to the root.
std::string add_i2c_adapter(FakeMachine &machine, int number, std::string_view name, std::string_view parent_dir);

// The adapter that the multiplexer core creates for channel `channel` of a switch at
// address 0x70 on adapter `parent` (whose directory is `parent_dir`).
std::string add_i2c_mux_channel(FakeMachine &machine, int number, int parent, std::string_view parent_dir, int channel);

}  // namespace velm::test
