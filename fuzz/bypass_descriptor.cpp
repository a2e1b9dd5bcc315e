// The LAN-bypass descriptor in a slot name: any bytes as the slot name of a
// port, on a machine with the host's root I2C adapter and four adapters of
// a switch on it.
//
// Input: byte 0 holds switches, the rest is the name (cut to 255
// characters, as every slot name is). Bit 0: the port's slot record is an
// onboard device (type 41), else a system slot (type 9). Bit 1: the root
// adapter was looked up by an earlier port.

#include <cstring>
#include <string_view>

#include "bypass/bypass_descriptor.h"
#include "harness/fake_i2c.h"
#include "harness/reset_state.h"
#include "libvelm.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

int32_t g_root_adapter = -1;

void build_machine() {
    using namespace velm::test;
    FakeMachine &machine = velm::fuzz::machine();
    machine.add_pci_function("00:1f.4");
    std::string smbus = add_i2c_adapter(machine, 0, "SMBus I801 adapter at efa0", "sys/devices/pci0000:00/0000:00:1f.4");
    for (int channel = 0; channel < 4; ++channel) add_i2c_mux_channel(machine, 1 + channel, 0, smbus, channel);
}

bool is_channel(uint8_t value) { return value <= 7 || value == 255; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    build_machine();
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    eth_device_entry &port = velm::test::port_at(0);
    port = {};
    velm::text::copy_text(port.eth_name, "eth0");
    velm::text::copy_text(port.slot_name, std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    port.smbios_type = (data[0] & 1) != 0 ? kSmbiosOnboardDevice : kSmbiosSystemSlot;
    g_x86_i2c_root_port_number = (data[0] & 2) != 0 ? g_root_adapter : -1;

    velm_status rc = parse_bypass_descriptor(port);
    VELM_FUZZ_CHECK(rc == VELM_OK);
    if (g_root_adapter == -1) g_root_adapter = g_x86_i2c_root_port_number;
    if (port.bypass_control == 1) {
        VELM_FUZZ_CHECK(port.bypass_type == 'H' || port.bypass_type == 'B');
        VELM_FUZZ_CHECK(is_channel(port.bypass_mux1) && is_channel(port.bypass_mux2));
        if (port.smbios_type == kSmbiosOnboardDevice) {
            VELM_FUZZ_CHECK(port.bypass_mcu_segment >= 1 && port.bypass_mcu_segment <= 4);
        }
    }
    return 0;
}
