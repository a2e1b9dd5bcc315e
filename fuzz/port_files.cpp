// The probe of one interface over any bytes as its sysfs files: the PCI
// configuration space (device/config, also read through
// /sys/bus/pci/devices) and the "address" file.
//
// Input: byte 0 is the length of the address file's content (the bytes
// after byte 0); the rest is the configuration space.

#include <algorithm>
#include <cstring>

#include "harness/reset_state.h"
#include "discovery/pci_config.h"
#include "discovery/pci_probe.h"
#include "libvelm.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

// Both files are made once at start-up and rewritten for each input; the fake machine reaches them
// through links, so its tree needs no rebuilding between runs.
velm::fuzz::InputFile *g_config;
velm::fuzz::InputFile *g_address;

void build_machine() {
    using namespace velm::test;
    FakeMachine &machine = velm::fuzz::machine();
    std::string dir = machine.add_pci_nic("eth0", "00:1c.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0, 0),
                                          "00:90:0b:00:00:01");
    g_config = new velm::fuzz::InputFile("config");
    g_address = new velm::fuzz::InputFile("address");
    machine.make_symlink(dir + "/config", g_config->path());
    machine.make_symlink(dir + "/net/eth0/address", g_address->path());
}

// An ID is a 16-bit register value or the marker kIdNotRead; anything else means stray upper bits.
bool is_id(uint32_t id) { return id <= 0xFFFF || id == kIdNotRead; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    build_machine();
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // Capped at what follows byte 0: with data[0] = 200 and size = 50 the address file takes all
    // 49 bytes and the configuration space is empty.
    size_t address_size = std::min<size_t>(data[0], size - 1);
    g_address->write(data + 1, address_size);
    g_config->write(data + 1 + address_size, size - 1 - address_size);

    velm::test::set_port_count(1);
    VELM_FUZZ_CHECK(get_eth_device_pcie_info("eth0", kProbeFill, &velm::test::port_at(0)) > 0);
    velm::fuzz::check_port_table();
    const eth_device_entry &port = velm::test::port_at(0);
    // The location comes from the device's place in the tree (01:00.0), so no file content may
    // change it.
    VELM_FUZZ_CHECK(port.bus == 0x01 && port.dev == 0 && port.fun == 0);
    VELM_FUZZ_CHECK(is_id(port.vendor_id) && is_id(port.device_id));
    VELM_FUZZ_CHECK(is_id(port.subsystem_vendor_id) && is_id(port.subsystem_device_id));

    const uint8_t location[3] = {0x01, 0x00, 0x00};
    uint32_t value = 0;
    // Byte 0 serves again as the register offset, 0 to 255, so it can lie past the end of a short
    // configuration file; the value must then be all ones.
    velm_status rc = read_PCI_data(location, data[0], &value);
    VELM_FUZZ_CHECK(rc == VELM_OK || (rc == kNotInConfigSpace && value == 0xFFFFFFFFu));
    for (uint8_t capability : {0x01, 0x05, 0x10, 0x11, 0x0D}) {
        // Starts nonzero so that a failed lookup passes the check below only if it sets the offset
        // to 0 itself.
        uint8_t offset = 0xFF;
        rc = get_pcie_capability_offset("/sys/bus/pci/devices/0000:01:00.0/config", capability, &offset);
        VELM_FUZZ_CHECK((rc == VELM_OK) == (offset != 0));
    }
    return 0;
}
