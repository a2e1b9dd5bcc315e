// velm -metrics: the Prometheus text exposition, over every machine of the
// end-to-end tests and over hostile names. What each sample says is checked
// against the -json document of the same machine, rebuilt by Python.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/appliance_fixture.h"
#include "harness/capture_files.h"
#include "harness/fake_machine.h"
#include "harness/file_text.h"
#include "harness/json_check.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

using velm::test::CommandResult;
using velm::test::FakeMachine;
using velm::test::SampleRun;

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool is_time_sample(const std::string &line) {
    return line.starts_with("velm_scan_timestamp_seconds ") || line.starts_with("velm_scan_duration_seconds ");
}

// The samples but the two times, one per line; the comment lines are
// checked on the way: each family has its # HELP and # TYPE before its
// first sample, and nothing else stands in the text.
std::string samples_without_times(const std::string &exposition) {
    std::string samples;
    std::string family;
    for (const std::string &line : lines_of(exposition)) {
        if (line.starts_with("# HELP ")) {
            family = line.substr(7, line.find(' ', 7) - 7);
            continue;
        }
        if (line.starts_with("# TYPE ")) {
            EXPECT_EQ(line, "# TYPE " + family + " gauge");
            continue;
        }
        EXPECT_TRUE(line.starts_with(family + "{") || line.starts_with(family + " ")) << line;
        if (!is_time_sample(line)) samples += line + "\n";
    }
    return samples;
}

class MetricsEveryMachine : public ::testing::TestWithParam<SampleRun> {
protected:
    MetricsEveryMachine() {
        options = GetParam().build(machine);
        if (!GetParam().cwd.empty()) cwd = machine.path(GetParam().cwd);
    }

    CommandResult run(std::vector<std::string> args) {
        args.insert(args.end(), options.begin(), options.end());
        return velm::test::run_velm(machine.root(), args, cwd);
    }

    FakeMachine machine;
    std::vector<std::string> options;
    std::string cwd;
};

// Standard output holds the exposition alone, whatever the library says
// while it reads the machine; the samples say what -json says, and the
// counts of findings are -check's.
TEST_P(MetricsEveryMachine, SaysWhatTheJsonDocumentSays) {
    CommandResult metrics = run({"-metrics", "-"});
    ASSERT_EQ(metrics.status, 0) << metrics.err;
    CommandResult json = run({"-json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::string expected = velm::test::parse_json(json.out, "metrics").out;
    std::string actual = samples_without_times(metrics.out);
    if (std::find(options.begin(), options.end(), "-novlan") != options.end()) {
        // -novlan narrows the document's list, not the count.
        auto drop_virtual = [](std::string text) {
            size_t at = text.find("velm_ports{kind=\"virtual\"}");
            return at == std::string::npos ? text : text.substr(0, at);
        };
        expected = drop_virtual(expected);
        actual = drop_virtual(actual);
    }
    EXPECT_EQ(actual, expected);
    // The same open as -json's, so its library lines on standard error too.
    EXPECT_EQ(metrics.err, json.err);

    int times = 0;
    for (const std::string &line : lines_of(metrics.out)) {
        if (!is_time_sample(line)) continue;
        ++times;
        double value = std::stod(line.substr(line.find(' ') + 1));
        EXPECT_GE(value, line.starts_with("velm_scan_timestamp") ? 1.5e9 : 0.0) << line;
    }
    EXPECT_EQ(times, 2) << metrics.out;
}

// Into a file: the same text, nothing on standard output.
TEST_P(MetricsEveryMachine, WritesTheSameIntoAFile) {
    velm::test::ScratchDirectory scratch;
    std::string file = scratch.path("velm.prom");
    CommandResult written = run({"-metrics", file});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    CommandResult printed = run({"-metrics", "-"});
    EXPECT_EQ(samples_without_times(velm::test::read_file(file)), samples_without_times(printed.out));
}

INSTANTIATE_TEST_SUITE_P(SampleRuns, MetricsEveryMachine, ::testing::ValuesIn(velm::test::sample_runs()),
                         [](const ::testing::TestParamInfo<SampleRun> &p) { return p.param.name; });

// Names with every byte the format must escape or cannot carry
// (build_hostile_names_machine).
TEST(MetricsHostileNames, EscapesWhatTheFormatRequiresAndNothingElseRaw) {
    FakeMachine machine;
    std::vector<std::string> args{"-metrics", "-"};
    std::vector<std::string> options = velm::test::build_hostile_names_machine(machine);
    args.insert(args.end(), options.begin(), options.end());
    CommandResult r = velm::test::run_velm(machine.root(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ports;
    for (const std::string &line : lines_of(r.out)) {
        for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
        if (line.starts_with("velm_port_info{")) ports += line + "\n";
    }
    const std::string expected = R"exposition(velm_port_info{device="eth\\x1b[2J",panel="LAN\\x1b]0;x\\x07 (*)",slot="LAN\\x1b]0;x\\x07",slot_type="41",module="Onboard",feature="Need cfg",pci_slot_name="0000:00:19.0",bypass_segment=""} 1
velm_port_info{device="lan\"0",panel="1 (*)",slot="Slot\n1",slot_type="9",module="RXM-Z317",feature="A_BYPASS-C",pci_slot_name="0000:01:00.0",bypass_segment="4"} 1
velm_port_info{device="lan\\1",panel="2 (*)",slot="Slot\n1",slot_type="9",module="RXM-Z317",feature="A_BYPASS",pci_slot_name="0000:01:00.1",bypass_segment="4"} 1
velm_port_info{device="eth2",panel="Fløde €\\",slot="Slot\\x09� \"2\"",slot_type="9",module="RXM-Z317",feature="A_BYPASS",pci_slot_name="0000:02:00.0",bypass_segment=""} 1
velm_port_info{device="eth3",panel="🔌 口",slot="Slot\\x09� \"2\"",slot_type="9",module="RXM-Z317",feature="A_BYPASS",pci_slot_name="0000:02:00.1",bypass_segment=""} 1
)exposition";
    EXPECT_EQ(ports, expected);
    // Python's reading of the -json document agrees, byte for byte.
    args[0] = "-json";
    args.erase(args.begin() + 1);
    CommandResult json = velm::test::run_velm(machine.root(), args);
    EXPECT_EQ(samples_without_times(r.out), velm::test::parse_json(json.out, "metrics").out);
}

// A file that cannot be written: the command's error on standard error,
// nothing on standard output, the old file (and what a planted link
// points at) as they were.
class MetricsFile : public velm::test::ApplianceFixture {};

TEST_F(MetricsFile, ReplacesALinkAndFailsCleanly) {
    machine.make_dir("out");
    machine.write_file("out/target", "precious\n");
    std::string target = machine.path("out/target");
    std::string file = machine.path("out/velm.prom");
    std::filesystem::create_symlink(target, file);
    CommandResult written = run({"-metrics", file});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(velm::test::read_file(target), "precious\n");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_NE(velm::test::read_file(file).find("velm_port_info{device=\"eth2\""),
              std::string::npos);

    CommandResult failed = run({"-metrics", machine.path("missing/velm.prom")});
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("missing/velm.prom"), std::string::npos) << failed.err;
}

}  // namespace
