/*
 * Checks the root directory that is put in front of machine paths: "/" by default, and kept when a
 * new value is refused. The root outlives a single call, so the fixture resets the library after
 * each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness/library_state.h"
#include "libvelm.h"
#include "sys/system_root.h"

namespace {

class SystemRoot : public ::testing::Test {
protected:
    void TearDown() override { velm::test::reset_library_state(); }
};

TEST_F(SystemRoot, DefaultsToTheRealRoot) {
    velm::test::reset_library_state();
    EXPECT_STREQ(velm_get_system_root(), "/");
    EXPECT_EQ(velm::sys::machine_path("/sys/class/net"), "/sys/class/net");
}

TEST_F(SystemRoot, PrefixesEveryMachinePath) {
    // A root with a closing slash and one without give the same kind of path, with one slash at
    // the joint.
    ASSERT_EQ(velm_set_system_root("/tmp/capture/"), VELM_OK);
    EXPECT_EQ(velm::sys::machine_path("/dev/mem"), "/tmp/capture/dev/mem");
    ASSERT_EQ(velm_set_system_root("/tmp/capture"), VELM_OK);
    EXPECT_EQ(velm::sys::machine_path("/sys/class/net/eth0"), "/tmp/capture/sys/class/net/eth0");
}

TEST_F(SystemRoot, RefusesWhatItCannotHold) {
    ASSERT_EQ(velm_set_system_root("/tmp/a"), VELM_OK);
    EXPECT_EQ(velm_set_system_root(nullptr), VELM_ERR_PARAM_NULL_POINTER);
    EXPECT_EQ(velm_set_system_root(""), VELM_ERR_PARAM_OUT_OF_BOUND);
    // An empty root and an overlong one share an error code; a null pointer has its own.
    EXPECT_EQ(velm_set_system_root(std::string(4096, 'a').c_str()), VELM_ERR_PARAM_OUT_OF_BOUND);
    EXPECT_STREQ(velm_get_system_root(), "/tmp/a");  // the old root stays
}

}  // namespace
