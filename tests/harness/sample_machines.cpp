#include "harness/sample_machines.h"

#include "modules/module_vendor.h"

namespace velm::test {

void build_appliance(FakeMachine &machine) {
    machine.add_loopback();
    machine.add_pci_nic("eth0", "00:19.0",
                        PciFunctionSpec::nic(0x8086, 0x1533, MODULE_VENDOR_ID, 0x301C, "igb"),
                        "00:90:0b:00:00:01");
    machine.add_pci_nic("eth1", "00:1f.6", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0),
                        "00:90:0b:00:00:02");
    PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
    machine.add_pci_nic("eth2", "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
    machine.add_pci_nic("eth3", "00:1c.0/01:00.1", bypass, "00:90:0b:00:00:04");
    machine.add_pci_nic("eth4", "5d:00.0/5e:00.3",
                        PciFunctionSpec::nic(0x8086, 0x37d2, 0x8086, 0x0001, "i40e"),
                        "00:90:0b:00:00:05", "pci0000:5d");
    machine.add_usb_nic("eth5", "00:14.0", "usb2/2-1/2-1:1.0", 0x0bda, 0x8153, "00:e0:4c:68:00:01");
    machine.add_platform_nic("eth6", "sys/devices/platform/soc/1c50000.ethernet", "02:00:00:00:00:06");
    machine.add_vlan("eth0.100", "eth0", "00:90:0b:00:00:01");
    machine.write_file("sys/class/net/bonding_masters", "\n");
}

std::vector<SlotRecord> appliance_slots() {
    return {{41, "LAN1", "00:19.0"}, {41, "LAN2", "00:1f.6"}, {9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"}};
}

}  // namespace velm::test
