#pragma once

#include <gtest/gtest.h>

#include "harness/fake_machine.h"
#include "harness/reset_state.h"

namespace velm::test {

// A fixture that starts every test from the library's start state
// (reset_library_state) with a fresh fake machine as the system root.
class MachineTest : public ::testing::Test {
protected:
    MachineTest();
    ~MachineTest() override;
    FakeMachine machine;
};

}  // namespace velm::test
