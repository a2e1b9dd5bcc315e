#pragma once

// Puts every process-wide setting of the library back to its start value,
// so unit tests do not see each other's options.

#include <gtest/gtest.h>

#include "harness/fake_machine.h"

namespace velm::test {

void reset_library_state();

// A fixture with a fresh fake machine as the system root.
class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    ~MachineTest() override;
    FakeMachine machine;
};

}  // namespace velm::test
