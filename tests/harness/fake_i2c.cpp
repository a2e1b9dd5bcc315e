/*
 * Writes an adapter's directory and class link into a fake machine; a multiplexer channel is an
 * adapter placed in a channel directory.
 */
#include "harness/fake_i2c.h"

#include <filesystem>

namespace velm::test {

std::string add_i2c_adapter(FakeMachine &machine, int number, std::string_view name, std::string_view parent_dir) {
    std::string adapter = "i2c-" + std::to_string(number);
    std::string dir = std::string(parent_dir) + "/" + adapter;
    machine.write_file(dir + "/name", std::string(name) + "\n");
    // Dropping the four characters "sys/" makes the target relative to sys/class/i2c-adapter:
    // "sys/devices/x" becomes "../../devices/x/i2c-N".
    machine.make_symlink("sys/class/i2c-adapter/" + adapter, "../../" + dir.substr(4));
    return dir;
}

std::string add_i2c_mux_channel(FakeMachine &machine, int number, int parent, std::string_view parent_dir,
                                int channel) {
    // For parent 0 and channel 2 this ends in "0-0070/channel-2".
    std::string channel_dir = std::string(parent_dir) + "/" + std::to_string(parent) + "-0070/channel-" +
                              std::to_string(channel);
    machine.make_dir(channel_dir);
    return add_i2c_adapter(machine, number,
                           "i2c-" + std::to_string(parent) + "-mux (chan_id " + std::to_string(channel) + ")",
                           channel_dir);
}

}  // namespace velm::test
