#pragma once

// The sample appliance (sample_machines.h) as a test fixture: its slot
// records come through -smbios_cfg, so no firmware search is involved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"
#include "harness/slot_records.h"

namespace velm::test {

class ApplianceFixture : public ::testing::Test {
protected:
    ApplianceFixture() {
        build_appliance(machine);
        slot_file = write_slot_override_file(machine, appliance_slots());
    }

    CommandResult run(std::vector<std::string> args) {
        args.push_back("-smbios_cfg");
        args.push_back(slot_file);
        return run_velm(machine.root(), args);
    }

    FakeMachine machine;
    std::string slot_file;
};

}  // namespace velm::test
