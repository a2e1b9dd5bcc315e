// What the command reads, seen from outside with strace: on a real machine
// each read of a config file reads the device, so a scan reads only the
// dwords it uses and none of them twice; the SMBIOS table files and
// /sys/class/net are opened once, each interface's link is read once, and
// its files are opened relative to /sys/class/net. Skipped where strace is
// missing or may not trace.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/run_velm.h"

namespace {

using velm::test::FakeMachine;
using velm::test::PciCapability;
using velm::test::PciFunctionSpec;

// strace on the PATH, or empty.
std::string find_strace() {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/strace";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// One traced call: its name, its arguments as printed, what it returned,
// and the file behind its first argument (strace -y) when that is a
// descriptor.
struct Call {
    std::string name;
    std::string fd_path;
    std::string args;
    long long result = 0;
};

std::vector<Call> parse_trace(const std::string &file) {
    // "1234 pread64(4</m/sys/.../config>, ""..., 4, 12) = 4"
    static const std::regex line_form(R"(^\d+ +(\w+)\((.*)\) += (-?\d+).*$)");
    static const std::regex fd_form(R"(^(?:\d+|AT_FDCWD)<([^>]*)>, (.*)$)");
    std::vector<Call> calls;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, line_form)) continue;
        Call call{m[1], "", m[2], std::stoll(m[3])};
        std::smatch f;
        if (std::regex_match(call.args, f, fd_form)) {
            call.fd_path = f[1];
            call.args = f[2];
        }
        calls.push_back(call);
    }
    return calls;
}

// The n-th (from 0) comma-separated argument after the descriptor.
std::string argument(const Call &call, size_t n) {
    std::stringstream in(call.args);
    std::string piece;
    for (size_t i = 0; i <= n && std::getline(in, piece, ','); ++i) {
    }
    size_t start = piece.find_first_not_of(' ');
    return start == std::string::npos ? "" : piece.substr(start);
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char kRootPort[] = "sys/devices/pci0000:00/0000:00:1c.0";
const char kEth0[] = "sys/devices/pci0000:00/0000:00:1c.0/0000:01:00.0";
const char kSwitchChain[] = "sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/0000:03:01.0";

class DeviceReads : public ::testing::Test {
protected:
    DeviceReads() {
        // A root port with a capability list, its subsystem IDs behind the
        // third capability; a port below it.
        PciFunctionSpec root_port;
        root_port.device = 0xa110;
        root_port.header_type = 1;
        root_port.capabilities = {{0x01, {}}, {0x10, {}}, PciCapability::bridge_subsystem(0x8086, 0x7270)};
        machine.add_pci_function("00:1c.0", root_port);
        machine.add_pci_nic("eth0", "00:1c.0/01:00.0", PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 0x0001),
                            "00:90:0b:00:00:01");
        // Two ports of one controller behind a switch (bridges without a
        // capability list): the functions above them are shared.
        for (int f = 0; f < 2; ++f) {
            machine.add_pci_nic("eth" + std::to_string(f + 1), "00:1d.0/02:00.0/03:01.0/04:00." + std::to_string(f),
                                PciFunctionSpec::nic(0x8086, 0x1521, 0x8086, 0x0002), "00:90:0b:00:00:0" + std::to_string(f + 2));
        }
        machine.add_loopback();
        machine.add_vlan("eth0.100", "eth0", "00:90:0b:00:00:01");
        machine.add_virtual_nic("br0", "52:54:00:00:00:02");
        machine.add_bond("bond0", "52:54:00:00:00:03");
        table = velm::test::smbios_table({velm::test::system_slot("Slot 1", 0x00, 0x1c, 0),
                                          velm::test::system_slot("Slot 2", 0x00, 0x1d, 0),
                                          velm::test::end_of_table()});
        velm::test::place_in_sysfs(machine, velm::test::EntryForm::v2, table);
    }

    // The command's calls while it runs `args` over the machine; null after
    // GTEST_SKIP where it cannot be traced.
    std::vector<Call> traced(const std::vector<std::string> &args) {
        std::string strace = find_strace();
        if (strace.empty()) return skip("strace is not installed");
        if (velm::test::run_program(strace, {"strace", "-o", "/dev/null", "true"}).status != 0) {
            return skip("strace may not trace here");
        }
        std::string trace = machine.path("trace");
        // The leak check at exit traces the process itself, which it cannot
        // while strace does.
        std::vector<std::string> words = {strace, "-f", "-y", "-s", "0", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0",
                                          "-e", "trace=openat,open,read,pread64,readv,preadv,readlink,readlinkat,getdents64",
                                          velm::test::velm_under_root_path(), machine.root()};
        words.insert(words.end(), args.begin(), args.end());
        velm::test::CommandResult r = velm::test::run_program(strace, words, machine.root());
        EXPECT_EQ(r.status, 0) << r.out;
        return parse_trace(trace);
    }

    std::vector<Call> skip(const char *why) {
        skipped = why;
        return {};
    }

    // The dwords read from each config file, by its directory in the machine.
    std::map<std::string, std::multiset<long long>> config_dwords(const std::vector<Call> &calls) {
        std::map<std::string, std::multiset<long long>> dwords;
        for (const Call &call : calls) {
            if (!ends_with(call.fd_path, "/config")) continue;
            std::string dir = call.fd_path.substr(machine.root().size() + 1);
            dir.resize(dir.size() - std::string("/config").size());
            EXPECT_EQ(call.name, "pread64") << "a config file is read only at an offset: " << dir;
            EXPECT_EQ(argument(call, 1), "4") << dir;
            long long offset = std::stoll(argument(call, 2));
            EXPECT_EQ(offset % 4, 0) << dir;
            EXPECT_EQ(call.result, 4) << dir;
            dwords[dir].insert(offset);
        }
        return dwords;
    }

    FakeMachine machine;
    std::vector<uint8_t> table;
    const char *skipped = nullptr;
};

#define TRACE_OR_SKIP(calls, ...)                      \
    std::vector<Call> calls = traced({__VA_ARGS__});   \
    if (skipped != nullptr) GTEST_SKIP() << skipped;

// Endpoints: the IDs (00h), the header type (0Ch), the subsystem IDs (2Ch).
// Bridges: the header type and the status (04h); with a capability list its
// pointer (34h), each capability's header up to 0Dh, and the IDs behind it.
TEST_F(DeviceReads, AScanReadsEachDwordItUsesOnce) {
    const std::multiset<long long> endpoint = {0x00, 0x0C, 0x2C};
    const std::multiset<long long> bridge = {0x04, 0x0C};
    const std::multiset<long long> bridge_with_list = {0x04, 0x0C, 0x34, 0x40, 0x50, 0x60, 0x64};
    const std::string chain = kSwitchChain;
    const std::map<std::string, std::multiset<long long>> expected = {
        {kRootPort, bridge_with_list},
        {kEth0, endpoint},
        {"sys/devices/pci0000:00/0000:00:1d.0", bridge},
        {"sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0", bridge},
        {chain, bridge},
        {chain + "/0000:04:00.0", endpoint},
        {chain + "/0000:04:00.1", endpoint},
    };
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-a"}, {"-json"}, {"-morsk.cfg"}, {"-a", "-legacy"}}) {
        std::vector<Call> calls = traced(args);
        if (skipped != nullptr) GTEST_SKIP() << skipped;
        EXPECT_EQ(config_dwords(calls), expected) << args[0];
    }
}

TEST_F(DeviceReads, TableFilesAndTheInterfaceDirectoryAreOpenedOnce) {
    TRACE_OR_SKIP(calls, "-a");
    std::map<std::string, int> opened;
    std::map<std::string, long long> bytes_read;
    std::map<std::string, int> links_read;
    for (const Call &call : calls) {
        if (call.name == "openat" && call.result >= 0) {
            std::string path = argument(call, 0);
            ++opened[path.substr(1, path.size() - 2)];
            // An interface's files are opened relative to /sys/class/net,
            // and no function's config through /sys/bus/pci/devices.
            EXPECT_EQ(path.find("/sys/class/net/"), std::string::npos) << path;
            EXPECT_EQ(path.find("sys/bus/pci"), std::string::npos) << path;
        }
        if ((call.name == "read" || call.name == "pread64") && call.result > 0) bytes_read[call.fd_path] += call.result;
        if (call.name == "readlinkat") {
            EXPECT_EQ(call.fd_path, machine.path("sys/class/net"));
            ++links_read[argument(call, 0)];
        }
    }
    EXPECT_EQ(opened[machine.path("sys/class/net")], 1);
    EXPECT_EQ(opened[machine.path("sys/firmware/dmi/tables/smbios_entry_point")], 1);
    EXPECT_EQ(opened[machine.path("sys/firmware/dmi/tables/DMI")], 1);
    // Only the table's bytes, and the entry point's.
    EXPECT_EQ(bytes_read[machine.path("sys/firmware/dmi/tables/DMI")], static_cast<long long>(table.size()));
    EXPECT_EQ(bytes_read[machine.path("sys/firmware/dmi/tables/smbios_entry_point")], 31);
    // Each interface's link, and each PCI port's physfn link (it would make
    // the port a VF), by the device directory its interface's link names.
    const std::string switch_below = "\"../../" + std::string(kSwitchChain).substr(4);
    const std::map<std::string, int> each_once = {
        {"\"bond0\"", 1},
        {"\"bonding_masters\"", 1},
        {"\"br0\"", 1},
        {"\"eth0\"", 1},
        {"\"eth0.100\"", 1},
        {"\"eth1\"", 1},
        {"\"eth2\"", 1},
        {"\"../../" + std::string(kEth0).substr(4) + "/physfn\"", 1},
        {switch_below + "/0000:04:00.0/physfn\"", 1},
        {switch_below + "/0000:04:00.1/physfn\"", 1}};
    EXPECT_EQ(links_read, each_once);
}

// -json reads each port's link files in its interface's directory, opened
// once by the device path the interface's link names, and the audit an
// onboard function's label and index by that path too: nothing is opened
// through an interface's link or below /sys/bus/pci/devices, whose listing
// only the audit reads.
TEST_F(DeviceReads, TheJsonReportOpensTheLinkAndLabelFilesByTheDevicePath) {
    const std::vector<std::string> link_files = {"operstate", "carrier", "speed", "duplex"};
    for (const std::string &file : link_files) machine.write_file(std::string(kEth0) + "/net/eth0/" + file, "1\n");
    machine.write_file(std::string(kEth0) + "/label", "LAN1\n");
    machine.write_file(std::string(kEth0) + "/index", "1\n");
    table = velm::test::smbios_table({velm::test::onboard_device("LAN1", 0x01, 0x00, 0),
                                      velm::test::system_slot("Slot 2", 0x00, 0x1d, 0), velm::test::end_of_table()});
    velm::test::place_in_sysfs(machine, velm::test::EntryForm::v2, table);
    TRACE_OR_SKIP(calls, "-json");
    std::map<std::string, std::vector<std::string>> opened_in;
    std::set<std::string> interface_dirs_opened;
    std::vector<std::string> function_files;
    for (const Call &call : calls) {
        if (call.name != "openat") continue;
        std::string quoted = argument(call, 0);
        std::string path = quoted.substr(1, quoted.size() - 2);
        if (argument(call, 1).find("O_PATH") != std::string::npos) {
            EXPECT_EQ(call.fd_path, machine.path("sys/class/net")) << path;
            EXPECT_TRUE(interface_dirs_opened.insert(path).second) << "opened twice: " << path;
        }
        if (std::find(link_files.begin(), link_files.end(), path) != link_files.end()) {
            opened_in[call.fd_path].push_back(path);
        }
        if (ends_with(path, "/label") || ends_with(path, "/index")) {
            EXPECT_EQ(call.fd_path, machine.path("sys/class/net")) << path;
            function_files.push_back(path);
        }
        EXPECT_EQ(path.find("/sys/class/net/"), std::string::npos) << path;
        if (path.find("sys/bus/pci/devices") != std::string::npos) {
            EXPECT_TRUE(ends_with(path, "sys/bus/pci/devices/")) << path;
        }
    }
    const std::string switch_chain = machine.path(kSwitchChain);
    const std::map<std::string, std::vector<std::string>> expected = {
        {machine.path(kEth0) + "/net/eth0", link_files},
        {switch_chain + "/0000:04:00.0/net/eth1", link_files},
        {switch_chain + "/0000:04:00.1/net/eth2", link_files}};
    EXPECT_EQ(opened_in, expected);
    EXPECT_EQ(interface_dirs_opened.size(), 3u);
    const std::string function = "../../" + std::string(kEth0).substr(4);
    EXPECT_EQ(function_files, (std::vector<std::string>{function + "/label", function + "/index"}));
}

// A table file of 512 MiB (sparse) behind an entry point that names a few
// hundred bytes: those bytes are read, nothing more.
TEST_F(DeviceReads, ADiagTableFileIsReadOnlyAsFarAsTheEntryPointSays) {
    auto [entry_file, table_file] = velm::test::write_diag_files(machine, velm::test::EntryForm::v3, table);
    ASSERT_EQ(truncate(table_file.c_str(), 512ll << 20), 0);
    TRACE_OR_SKIP(calls, "-a", "-diag", entry_file, table_file);
    long long table_bytes = 0;
    long long entry_bytes = 0;
    for (const Call &call : calls) {
        if (call.name != "read" && call.name != "pread64") continue;
        if (call.fd_path == table_file) table_bytes += call.result;
        if (call.fd_path == entry_file) entry_bytes += call.result;
    }
    EXPECT_EQ(table_bytes, static_cast<long long>(table.size()));
    EXPECT_EQ(entry_bytes, 24);  // a 3.x entry point, shorter than the 31 bytes asked for
}

}  // namespace
