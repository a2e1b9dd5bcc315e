/*
 * Resets first and sets the fake root second, since the reset points the root back to /.
 */
#include "harness/library_state.h"

#include "libvelm.h"

namespace velm::test {

MachineTest::MachineTest() {
    reset_library_state();
    velm_set_system_root(machine.root().c_str());
}

MachineTest::~MachineTest() { reset_library_state(); }

}  // namespace velm::test
