#pragma once

// Fake machines that several test files share.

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

}  // namespace velm::test
