#pragma once

// Slot records for tests: written as a slot override file for the command
// (-smbios_cfg), or put straight into the slot table for unit tests.

#include <cstdint>
#include <string>
#include <vector>

#include "harness/fake_machine.h"

namespace velm::test {

struct SlotRecord {
    int type;              // 9 or 41
    std::string name;
    std::string location;  // "00:1c.0"
};

// Writes the records into FILE_NAME inside the machine; returns its path.
std::string write_slot_override_file(FakeMachine &machine, const std::vector<SlotRecord> &records,
                                     const std::string &file_name = "smbios.cfg");

// Replaces the slot table with the records.
void fill_slot_table(const std::vector<SlotRecord> &records);

}  // namespace velm::test
