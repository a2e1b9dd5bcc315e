// velm -identify <port> [seconds]: which port a word names, over the sample
// appliance. Only the cases that blink nothing run here (the request needs
// a real interface: the system and QEMU tests make it).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/appliance_fixture.h"

namespace {

using velm::test::CommandResult;

struct IdentifyCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::vector<std::string> words;  // after -identify
    bool configured;                 // with a configuration that names two ports alike
    // The explanation goes to standard error, while the line with the error code goes to standard
    // output; both are compared whole.
    std::string err;
    std::string out;
    int status;
};

// The exit status is the code in decimal: 0x99 gives 153, and 0x93 below gives 147. Both strings
// must stay above kCases, which copies them during initialization in order of definition.
const std::string kNoSuchName = "Error: VELM_ERR_NIC_NOT_EXIST (0x99)\n";
const std::string kOutOfBound = "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n";

// The rows with seconds name eth0, a port that exists, so the number alone causes the refusal;
// 86401 is the first value past the limit.
const IdentifyCase kCases[] = {
    {"unknown_name", {"LAN9"}, false, "velm: LAN9: no port or slot of this machine has that name\n", kNoSuchName, 153},
    {"default_mark_is_no_part_of_the_name", {"LAN1 (*)"}, false,
     "velm: LAN1 (*): no port or slot of this machine has that name\n", kNoSuchName, 153},
    {"empty_name", {""}, false, "velm: : no port or slot of this machine has that name\n", kNoSuchName, 153},
    {"a_control_byte_is_escaped", {"LAN\x1b[2J"}, false,
     "velm: LAN\\x1b[2J: no port or slot of this machine has that name\n", kNoSuchName, 153},
    {"shared_panel_name", {"WAN"}, true,
     "velm: WAN names 2 ports; blinking none of them:\n  eth2 (WAN)\n  eth3 (WAN)\n", kOutOfBound, 147},
    {"seconds_not_a_number", {"eth0", "ten"}, false, "velm: ten: not a number of seconds from 0 to 86400\n",
     kOutOfBound, 147},
    {"negative_seconds", {"eth0", "-1"}, false, "velm: -1: not a number of seconds from 0 to 86400\n", kOutOfBound,
     147},
    {"seconds_beyond_a_day", {"eth0", "86401"}, false, "velm: 86401: not a number of seconds from 0 to 86400\n",
     kOutOfBound, 147},
};

class Identify : public velm::test::ApplianceFixture, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(Identify, NamesNoPortToBlink) {
    const IdentifyCase &c = GetParam();
    std::vector<std::string> args{"-identify"};
    // Each word stays one argument, so "LAN1 (*)" is not split at its space and "" arrives as an
    // empty name.
    args.insert(args.end(), c.words.begin(), c.words.end());
    if (c.configured) {
        // Functions 0 and 1 of Slot 1 both get the panel name WAN; the expected message lists them
        // as eth2 and eth3.
        machine.write_file("work/velm.cfg",
                           "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/WAN/A_BYPASS-C\"\n"
                           "FUNCTION/NAME/FEATURE=\"1/WAN/A_BYPASS\"\n");
        args.push_back("-config");
        args.push_back(machine.path("work/velm.cfg"));
    }
    CommandResult r = run(args);
    // EXPECT rather than ASSERT, so one failing run shows every stream that differs and the
    // status.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Identify, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IdentifyCase> &p) { return p.param.name; });

}  // namespace
