#pragma once

// Fake machines that several test files share, and the list of every
// end-to-end run over them (each machine with the trailing options its
// tests give), for the tests that must hold on every machine.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/slot_records.h"

namespace velm::test {

// An appliance with a bit of everything:
//   eth0  00:19.0  onboard LAN1, a LAN design of the catalogue (I210_CO, N/A)
//   eth1  00:1f.6  onboard LAN2, foreign subsystem IDs (feature unknown)
//   eth2  01:00.0  } a bypass module (RXM-Z317, A_BYPASS) in Slot 1,
//   eth3  01:00.1  } whose root port is 00:1c.0
//   eth4  5e:00.3  behind a second PCI root, no slot record names it
//   eth5  00:14.0  a USB adapter (0bda:8153) on the USB controller
//   eth6  -        a platform device without a PCI location
//   eth0.100       a VLAN on eth0; lo; an empty bonding_masters file
// and slot records LAN1 (41, 00:19.0), LAN2 (41, 00:1f.6), Slot 1 (9,
// 00:1c.0) and Slot 2 (9, 00:1d.0, empty).
void build_appliance(FakeMachine &machine);
std::vector<SlotRecord> appliance_slots();
// A platform configuration file for it: eth2 (function 0 in Slot 1) said to
// be POE against the catalogue (so the entry is not applied and the port is
// marked), eth3 (function 1) named WAN "2", and eth1 (function 6 of LAN2)
// named MGMT, with the feature NCSI that the catalogue leaves open.
std::string appliance_config();

// One port of every feature, each behind a root port of its own, no slot
// records, and a VLAN eth0.5 on eth0:
//   eth0 POE, eth1 A_BYPASS (controlling), eth2 A_BYPASS, eth3 A_BYPASS_I2C,
//   eth4 NCSI, eth5 NCSI/1PPS, eth6 1PPS, eth7 N/A, eth8 L_BYPASS.
void build_feature_machine(FakeMachine &machine);

// One PCI port eth0 (01:00.0) and every kind of virtual interface: the VLAN
// eth0.100, the bridge br0, the bond bond0, dummy0, and tun0 whose address
// cannot be read.
void build_virtual_interfaces_machine(FakeMachine &machine);

// Shaped like a real kernel's sysfs for a virtio NIC: eth0 hangs off virtio2
// below the PCI function 00:03.0, without device/config and without a
// PRODUCT= line in its uevent; and two ifb interfaces.
void build_virtio_machine(FakeMachine &machine);

// Two onboard ports (00:19.0, 00:1f.6) whose subsystem IDs name no model, a
// module of two controllers (device IDs 1521 and 10d3) behind a switch in
// Slot 1, and an empty Slot 2; module_behind_switch_slots() are its records.
void build_module_behind_switch_machine(FakeMachine &machine);
std::vector<SlotRecord> module_behind_switch_slots();

// No interface; the firmware's SMBIOS data in dev/mem is a table whose last
// string set runs into its end (reading it prints a warning). In work/: the
// diagnostic files ep.bin (naming dmi.bin's table) and bad_ep.bin (a wrong
// intermediate checksum), dmi.bin (one type 9 record " Slot 1 " at 03:00.0)
// and smbios.cfg (the same record).
void build_smbios_sources_machine(FakeMachine &machine);

// A PCIe switch below the root port 00:1c.0 (upstream 03:00.0, downstream
// ports 04:01.0 and 04:02.0), eth0 at 05:00.0 behind the first, and
// smbios.cfg naming Slot 1 (00:1c.0) and Slot 2 (03:00.0).
void build_switch_machine(FakeMachine &machine);

// The appliance with a two-port module (82576, RXM-Z304) in Slot 2 beside
// the bypass module of Slot 1: eth7 at 02:00.0 and eth8 at 02:00.1, behind
// the root port 00:1d.0. With `vfs`, each of them has 8 SR-IOV virtual
// functions as an 82576 lays them out (offset 0x80, stride 2): eth9 to
// eth16 at 02:10.0, 02:10.2, ... 02:11.6 for eth7, eth17 to eth24 at
// 02:10.1 ... 02:11.7 for eth8. Its slot records are appliance_slots().
void build_sriov_machine(FakeMachine &machine, bool vfs);

// Names the metrics exposition must escape or cannot carry: a quote and a
// backslash in interface names (lan"0, lan\1 in Slot 1), an escape
// sequence in another (on the onboard record whose designation holds an
// OSC sequence), a line feed in the designation of Slot 1 and a tab, a
// 0xFF byte and quotes in that of Slot 2, UTF-8 in its panel names (the
// platform configuration file). Returns the options that name the file.
std::vector<std::string> build_hostile_names_machine(FakeMachine &machine);

// An end-to-end run: `build` builds the machine and returns the trailing
// options its tests give (file paths inside the machine included); `cwd` is
// the working directory relative to the machine's root ("" for none).
struct SampleRun {
    std::string name;
    std::function<std::vector<std::string>(FakeMachine &)> build;
    std::string cwd;
};

void PrintTo(const SampleRun &run, std::ostream *os);

// Every machine above, with the option sets the end-to-end tests use.
const std::vector<SampleRun> &sample_runs();

}  // namespace velm::test
