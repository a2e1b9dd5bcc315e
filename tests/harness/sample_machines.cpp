/*
 * Builds the fake machines that tests run the command on, with slot records and configuration text
 * whose bus addresses must agree with them. The builders add interfaces and files to the
 * FakeMachine they are given. sample_runs ties them to command options: an entry holds a function
 * that builds the machine and returns the options to run with. Nothing is built until that
 * function is called, so it has to run before the command does.
 */
#include "harness/sample_machines.h"

#include "harness/fake_pcie_switch.h"
#include "harness/fake_smbios.h"
#include "modules/module_vendor.h"

namespace velm::test {

// Mixes PCI, USB, platform and VLAN interfaces. In a path such as 00:1c.0/01:00.0 the last part is
// the network device and the part before it is the bridge above it. The slot records, the
// configuration and the SR-IOV machine rely on these addresses and names, so change them together.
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
    // The path starts on bus 5d instead of 00, so the last argument names the PCI root it belongs
    // to.
    machine.add_pci_nic("eth4", "5d:00.0/5e:00.3",
                        PciFunctionSpec::nic(0x8086, 0x37d2, 0x8086, 0x0001, "i40e"),
                        "00:90:0b:00:00:05", "pci0000:5d");
    machine.add_usb_nic("eth5", "00:14.0", "usb2/2-1/2-1:1.0", 0x0bda, 0x8153, "00:e0:4c:68:00:01");
    machine.add_platform_nic("eth6", "sys/devices/platform/soc/1c50000.ethernet", "02:00:00:00:00:06");
    machine.add_vlan("eth0.100", "eth0", "00:90:0b:00:00:01");
    // A plain file among the interface entries, as the bonding driver leaves it: code that lists
    // sys/class/net must not take it for an interface.
    machine.write_file("sys/class/net/bonding_masters", "\n");
}

// The appliance already uses eth0 to eth6, so the two physical functions are eth7 and eth8.
// Without vfs the machine ends there.
void build_sriov_machine(FakeMachine &machine, bool vfs) {
    build_appliance(machine);
    PciFunctionSpec pf = PciFunctionSpec::nic(0x8086, 0x10c9, MODULE_VENDOR_ID, 0x2043, "igb");
    machine.add_pci_nic("eth7", "00:1d.0/02:00.0", pf, "00:90:0b:00:00:07");
    machine.add_pci_nic("eth8", "00:1d.0/02:00.1", pf, "00:90:0b:00:00:08");
    if (!vfs) return;
    std::vector<std::string> first, second;
    // The first physical function gets eth9 to eth16 and the second eth17 to eth24, so the names
    // continue without a gap or a clash.
    for (int n = 0; n < 8; ++n) {
        first.push_back("eth" + std::to_string(9 + n));
        second.push_back("eth" + std::to_string(17 + n));
    }
    machine.add_virtual_functions("00:1d.0/02:00.0", pf, first);
    machine.add_virtual_functions("00:1d.0/02:00.1", pf, second);
}

// The number is the SMBIOS record type, 41 for an onboard device and 9 for a slot. Slot 1 is the
// bridge above eth2 and eth3. Slot 2 has nothing behind it on the plain appliance, but holds eth7
// and eth8 on the SR-IOV machine.
std::vector<SlotRecord> appliance_slots() {
    return {{41, "LAN1", "00:19.0"}, {41, "LAN2", "00:1f.6"}, {9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"}};
}

// The number before the first slash is the PCI function: 0 and 1 in Slot 1 are eth2 and eth3, and
// 6 in LAN2 is eth1 at 00:1f.6. The WAN names contain quotes of their own, so a value does not end
// at the next quote.
std::string appliance_config() {
    return "SLOT_NAME=\"Slot 1\"\n"
           "FUNCTION/NAME/FEATURE=\"0/WAN \"1\"/POE\"\n"
           "FUNCTION/NAME/FEATURE=\"1/WAN \"2\"/A_BYPASS\"\n"
           "SLOT_NAME=\"LAN2\"\n"
           "FUNCTION/NAME/FEATURE=\"6/MGMT/NCSI\"\n";
}

// The ports share one vendor and device id and differ in the subsystem device, so that id alone
// can decide the feature. The pairs eth1 and eth2, and eth4 and eth5, are two functions of one
// device; the second pair carries two different ids.
void build_feature_machine(FakeMachine &machine) {
    machine.add_loopback();
    auto nic = [&machine](const char *name, const char *chain, uint16_t subsystem_device, const char *mac) {
        machine.add_pci_nic(name, chain, PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, subsystem_device),
                            mac);
    };
    nic("eth0", "00:01.0/01:00.0", 0x2016, "00:00:00:00:01:00");  // POE
    nic("eth1", "00:02.0/02:00.0", 0x201A, "00:00:00:00:02:00");  // A_BYPASS, controlling
    nic("eth2", "00:02.0/02:00.1", 0x201A, "00:00:00:00:02:01");  // A_BYPASS
    nic("eth3", "00:03.0/03:00.0", 0x205D, "00:00:00:00:03:00");  // A_BYPASS_I2C
    nic("eth4", "00:04.0/04:00.0", 0x301D, "00:00:00:00:04:00");  // NCSI
    nic("eth5", "00:04.0/04:00.1", 0x3030, "00:00:00:00:04:01");  // NCSI/1PPS
    nic("eth6", "00:05.0/05:00.0", 0x3031, "00:00:00:00:05:00");  // 1PPS
    nic("eth7", "00:06.0/06:00.0", 0x0037, "00:00:00:00:06:00");  // N/A
    nic("eth8", "00:07.0/07:00.0", 0x0038, "00:00:00:00:07:00");  // L_BYPASS
    machine.add_vlan("eth0.5", "eth0", "00:00:00:00:01:00");
}

// Sets one PCI port and its VLAN beside a bridge, a bond and other interfaces that have no PCI
// device behind them.
void build_virtual_interfaces_machine(FakeMachine &machine) {
    machine.add_loopback();
    machine.add_pci_nic("eth0", "00:1c.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x10d3, 0x8086, 0xa01f),
                        "52:54:00:00:00:01");
    machine.add_vlan("eth0.100", "eth0", "52:54:00:00:00:01");
    machine.add_virtual_nic("br0", "52:54:00:00:00:02");
    machine.add_bond("bond0", "52:54:00:00:00:03");
    machine.add_virtual_nic("dummy0", "52:54:00:00:00:04");
    // An interface whose address cannot be read.
    machine.add_virtual_nic("tun0", "");
    machine.remove("sys/devices/virtual/net/tun0/address");
}

void build_virtio_machine(FakeMachine &machine) {
    machine.add_loopback();
    machine.add_virtio_nic("eth0", "00:03.0", 2, "52:54:00:12:34:56");
    machine.add_virtual_nic("ifb0", "6a:1e:7d:00:00:01");
    machine.add_virtual_nic("ifb1", "6a:1e:7d:00:00:02");
}

// The path of eth2 runs through the root port 00:1c.0, the switch ports 01:00.0 and 02:01.0, and
// ends at 03:00.0. eth4 hangs on the other downstream port, 02:02.0, with another device id but
// the same subsystem device 0x201D. Slot 1, at 00:1c.0, is thus above all three module ports.
void build_module_behind_switch_machine(FakeMachine &machine) {
    machine.add_loopback();
    machine.add_pci_nic("eth0", "00:19.0", PciFunctionSpec::nic(0x8086, 0x1533, 0x8086, 0), "00:90:0b:00:00:01");
    machine.add_pci_nic("eth1", "00:1f.6", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0), "00:90:0b:00:00:02");
    PciFunctionSpec first = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201D);
    PciFunctionSpec second = PciFunctionSpec::nic(0x8086, 0x10d3, MODULE_VENDOR_ID, 0x201D);
    machine.add_pci_nic("eth2", "00:1c.0/01:00.0/02:01.0/03:00.0", first, "00:90:0b:00:00:03");
    machine.add_pci_nic("eth3", "00:1c.0/01:00.0/02:01.0/03:00.1", first, "00:90:0b:00:00:04");
    machine.add_pci_nic("eth4", "00:1c.0/01:00.0/02:02.0/04:00.0", second, "00:90:0b:00:00:05");
}

// The same values as appliance_slots, but here nothing sits behind Slot 2.
std::vector<SlotRecord> module_behind_switch_slots() {
    return {{41, "LAN1", "00:19.0"}, {41, "LAN2", "00:1f.6"}, {9, "Slot 1", "00:1c.0"}, {9, "Slot 2", "00:1d.0"}};
}

// Puts one slot table in two places: a damaged copy in the machine's memory and the intact one in
// work/dmi.bin. A run that names the files thus reads a different table from one that goes to the
// firmware.
void build_smbios_sources_machine(FakeMachine &machine) {
    const std::vector<uint8_t> table = smbios_table({system_slot(" Slot 1 ", 3, 0, 0), end_of_table()});
    // The same table with its last string set running into its end.
    std::vector<uint8_t> abnormal = table;
    abnormal.insert(abnormal.end(), {0x09, 0x11, 0x00, 0x00, 0x01});
    // The 5 bytes above and these 12 zeros make 17, the 0x11 given as the record's length. The x
    // that follows is therefore the start of its strings, and no null ends it.
    abnormal.resize(abnormal.size() + 12, 0);
    abnormal.push_back('x');
    place_in_memory(machine, kLegacyWindow + 0x100, EntryForm::v3, 0x000E1000, abnormal);

    machine.write_bytes("work/ep.bin", entry_point(EntryForm::v2, 0x000E1000, static_cast<uint32_t>(table.size())));
    // Differs from ep.bin in its checksum and also in the table length it states.
    machine.write_bytes("work/bad_ep.bin", entry_point(EntryForm::v2, 0x000E1000, 0x100, Checksum::wrong_intermediate));
    machine.write_bytes("work/dmi.bin", table);
    // The address repeats the bus 3, device 0, function 0 of the slot in the table; the name lacks
    // the blanks around it there.
    machine.write_file("work/smbios.cfg", "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"03:00.0\"\n");
}

void build_switch_machine(FakeMachine &machine) {
    // The path of eth0 below must agree with this switch: 03:00.0 is on the bus given here, and
    // 04:01.0 matches the first of the two ports.
    add_pcie_switch(machine, "00:1c.0", 0x03, {1, 2});
    machine.add_pci_nic("eth0", "00:1c.0/03:00.0/04:01.0/05:00.0", {}, "00:11:22:33:44:00");
    // Both slots lie on the path of eth0, Slot 2 being the one nearer to the port.
    machine.write_file("smbios.cfg",
                       "TYPE=\"9\"\nNAME=\"Slot 1\"\nBUS:DEV.FUN=\"00:1c.0\"\n"
                       "TYPE=\"9\"\nNAME=\"Slot 2\"\nBUS:DEV.FUN=\"03:00.0\"\n");
}

// Puts quotes, backslashes, control characters and a byte that is not valid UTF-8 into interface
// names, SMBIOS records and the configuration, for tests of how output escapes them. Returns the
// options that make the command read that configuration.
std::vector<std::string> build_hostile_names_machine(FakeMachine &machine) {
    machine.add_loopback();
    PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
    machine.add_pci_nic("lan\"0", "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
    machine.add_pci_nic("lan\\1", "00:1c.0/01:00.1", bypass, "00:90:0b:00:00:04");
    machine.add_pci_nic("eth2", "00:1d.0/02:00.0", bypass, "00:90:0b:00:00:05");
    machine.add_pci_nic("eth3", "00:1d.0/02:00.1", bypass, "00:90:0b:00:00:06");
    machine.add_pci_nic("eth\x1b[2J", "00:19.0", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0), "00:90:0b:00:00:07");
    place_in_sysfs(machine, EntryForm::v3,
                   smbios_table({onboard_device("LAN\x1b]0;x\x07", 0x00, 0x19, 0), system_slot("Slot\n1", 0x00, 0x1c, 0),
                                 system_slot("Slot\t\xff \"2\"", 0x00, 0x1d, 0), end_of_table()}));
    // The second slot's name must repeat the SMBIOS record byte for byte, tab and \xff included,
    // to match it. The literal is split before "de" because d and e are hex digits, which the
    // escape \xb8 would otherwise take in.
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot\t\xff \"2\"\"\n"
                                   "FUNCTION/NAME/FEATURE=\"0/Fl\xc3\xb8" "de \xe2\x82\xac\\/A_BYPASS\"\n"
                                   "FUNCTION/NAME/FEATURE=\"1/\xf0\x9f\x94\x8c \xe5\x8f\xa3/A_BYPASS\"\n");
    return {"-config", machine.path("velm.cfg")};
}

namespace {

using Options = std::vector<std::string>;

// The machine built by `build`, with `options` after it.
std::function<Options(FakeMachine &)> with(void (*build)(FakeMachine &), Options options) {
    // Captures by value, since the returned function runs after this call's arguments are gone.
    return [build, options](FakeMachine &machine) {
        build(machine);
        return options;
    };
}

// The appliance with its slot records and `more` options.
std::function<Options(FakeMachine &)> appliance_with(Options more) {
    return [more](FakeMachine &machine) {
        build_appliance(machine);
        // The file is written into the machine, so its path is not known until the function runs.
        // These options come first and the extra ones follow.
        Options options{"-smbios_cfg", write_slot_override_file(machine, appliance_slots())};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
}

}  // namespace

// GoogleTest finds this through the namespace of SampleRun, so it must stay there; failures and
// parameter lists then show the run's name instead of its raw bytes.
void PrintTo(const SampleRun &run, std::ostream *os) { *os << run.name; }

const std::vector<SampleRun> &sample_runs() {
    // Built on the first call and kept until the program ends, so references to the runs stay
    // valid and the list is ready even for tests registered during start-up.
    static const std::vector<SampleRun> runs = {
        {"empty", [](FakeMachine &) { return Options{}; }, ""},
        {"empty_vm", [](FakeMachine &) { return Options{"-vm"}; }, ""},
        {"appliance", appliance_with({}), ""},
        {"appliance_novlan", appliance_with({"-novlan"}), ""},
        {"appliance_by_slot_name", appliance_with({"-sort_slotname"}), ""},
        {"appliance_legacy", appliance_with({"-legacy"}), ""},
        {"appliance_without_slots", with(build_appliance, {"-vm"}), ""},
        {"appliance_configured",
         [](FakeMachine &machine) {
             build_appliance(machine);
             // The configuration names Slot 1 and LAN2, which come from the slot records passed
             // along below.
             machine.write_file("velm.cfg", appliance_config());
             return Options{"-config", machine.path("velm.cfg"), "-smbios_cfg",
                            write_slot_override_file(machine, appliance_slots())};
         },
         ""},
        {"sriov",
         [](FakeMachine &machine) {
             build_sriov_machine(machine, true);
             return Options{"-smbios_cfg", write_slot_override_file(machine, appliance_slots())};
         },
         ""},
        {"every_feature", with(build_feature_machine, {"-vm"}), ""},
        {"virtual_interfaces", with(build_virtual_interfaces_machine, {"-vm"}), ""},
        {"virtio", with(build_virtio_machine, {"-vm"}), ""},
        {"module_behind_switch",
         [](FakeMachine &machine) {
             build_module_behind_switch_machine(machine);
             return Options{"-smbios_cfg", write_slot_override_file(machine, module_behind_switch_slots())};
         },
         ""},
        {"firmware_smbios", with(build_smbios_sources_machine, {}), "work"},
        {"smbios_diag_files", with(build_smbios_sources_machine, {"-diag", "ep.bin", "dmi.bin"}), "work"},
        {"smbios_diag_checksum", with(build_smbios_sources_machine, {"-diag", "bad_ep.bin", "dmi.bin"}), "work"},
        {"smbios_override_file", with(build_smbios_sources_machine, {"-smbios_cfg", "smbios.cfg"}), "work"},
        {"pcie_switch",
         [](FakeMachine &machine) {
             build_switch_machine(machine);
             // Slots behind the switch; the port, in Slot 2, named and given
             // a feature the catalogue knows nothing of.
             machine.write_file("velm.cfg",
                                "SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\n"
                                "SLOT_NAME=\"Slot 2\"\nFUNCTION/NAME/FEATURE=\"0/MGMT/NCSI\"\n");
             return Options{"-config", machine.path("velm.cfg"), "-smbios_cfg", machine.path("smbios.cfg")};
         },
         ""},
    };
    return runs;
}

}  // namespace velm::test
