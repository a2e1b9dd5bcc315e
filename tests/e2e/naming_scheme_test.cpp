// The names velm gives under naming scheme 1, held for every sample
// machine: a change to the naming rules that renames any port must come as
// a new scheme (ports renamed at boot break firewall rules and .network
// files), and this test fails until the held names are left alone.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/json_check.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

using velm::test::CommandResult;
using velm::test::SampleRun;

// "eth2: VELM_NAME=slot1p1 VELM_ALTNAMES=..." for each port of the run's machine,
// with `extra` options after the run's own.
std::string names_of(const SampleRun &run, const std::vector<std::string> &extra) {
    velm::test::FakeMachine machine;
    std::vector<std::string> options = run.build(machine);
    options.insert(options.end(), extra.begin(), extra.end());
    std::string cwd = run.cwd.empty() ? "" : machine.path(run.cwd);
    std::vector<std::string> json_args{"-json"};
    json_args.insert(json_args.end(), options.begin(), options.end());
    std::map<std::string, std::string> doc = velm::test::json_leaves(velm::test::run_velm(machine.root(), json_args, cwd).out);
    std::string text = "== " + run.name + "\n";
    for (int i = 0;; ++i) {
        auto name = doc.find("ports[" + std::to_string(i) + "].eth_name");
        if (name == doc.end()) break;
        std::string eth = name->second.substr(5, name->second.size() - 6);  // str "eth0"
        std::vector<std::string> args{"-udev", eth};
        args.insert(args.end(), options.begin(), options.end());
        CommandResult r = velm::test::run_velm(machine.root(), args, cwd);
        text += eth + ":";
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("VELM_NAME") || line.starts_with("VELM_ALTNAMES")) text += " " + line;
        }
        text += "\n";
    }
    return text;
}

// The run's section of the held names, from its "== name" line to the next.
std::string held_names(const std::string &run) {
    std::string held = velm::test::expected_file("names_scheme_1.txt");
    size_t start = held.find("== " + run + "\n");
    if (start == std::string::npos) return "(no held names for " + run + ")\n";
    size_t end = held.find("\n== ", start);
    return held.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

class NamingSchemeOne : public ::testing::TestWithParam<SampleRun> {};

// The names of today, unset or given as -naming_scheme 1.
TEST_P(NamingSchemeOne, GivesTheHeldNames) {
    EXPECT_EQ(names_of(GetParam(), {}), held_names(GetParam().name));
    EXPECT_EQ(names_of(GetParam(), {"-naming_scheme", "1"}), held_names(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(SampleRuns, NamingSchemeOne, ::testing::ValuesIn(velm::test::sample_runs()),
                         [](const ::testing::TestParamInfo<SampleRun> &p) { return p.param.name; });

TEST(NamingScheme, AnUnknownSchemeIsRefused) {
    velm::test::FakeMachine machine;
    velm::test::build_appliance(machine);
    for (const char *scheme : {"0", "2", "x", "", "1x", "-1"}) {
        CommandResult r = velm::test::run_velm(machine.root(), {"-udev", "eth0", "-naming_scheme", scheme});
        EXPECT_NE(r.status, 0) << scheme;
        EXPECT_EQ(r.out.find("VELM_"), std::string::npos) << scheme;
        EXPECT_NE((r.out + r.err).find("-naming_scheme takes a naming scheme this velm knows: 1."), std::string::npos)
            << scheme << r.out << r.err;
    }
}

}  // namespace
