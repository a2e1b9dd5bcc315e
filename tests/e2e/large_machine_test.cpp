// Machines past 512 ports and 512 slot records: every port is listed and
// found, every record is matched to its own port.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/file_text.h"
#include "harness/run_velm.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::CommandResult;
using velm::test::run_velm;

// Hexadecimal with at least two digits for bus and device, so location(1, 10, 3) gives "01:0a.3";
// at the values used here the text is seven characters and its terminator.
std::string location(unsigned bus, unsigned dev, unsigned fun) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2x:%.2x.%x", bus, dev, fun);
    return text;
}

std::string name_of(const char *prefix, unsigned n) { return std::string(prefix).append(std::to_string(n)); }

// Port n is function n % 4 of device (n / 4) % 32 on bus 1 + n / 128, below
// a root port of its own bus; its record (one per port) names that function:
// a type-9 "Slot n" for functions 0 and 1, a type-41 "LAN n" for 2 and 3.
// The ports in slots are bypass ports: those on function 0 control a pair.
class LargeMachine : public ::testing::TestWithParam<unsigned> {
protected:
    // Builds one NIC and one slot record per port in the same pass, both from the same n, so the
    // tests can work out the expected slot name from a port's number alone.
    void SetUp() override {
        std::vector<velm::test::SmbiosStructure> records;
        for (unsigned n = 0; n < ports(); ++n) {
            // Port 130 becomes bus 2, device 0, function 2: 128 ports fill a bus, since 32 devices
            // have 4 functions each.
            unsigned bus = 1 + n / 128, dev = (n / 4) % 32, fun = n % 4;
            // Eight root ports share a device, starting at device 1: bus 1 hangs below 00:01.0,
            // bus 9 below 00:02.0 and bus 32 below 00:04.7.
            std::string root_port = location(0, 1 + (bus - 1) / 8, (bus - 1) % 8);
            bool in_slot = in_a_slot(n);
            velm::test::PciFunctionSpec nic = velm::test::PciFunctionSpec::nic(
                0x8086, 0x1521, MODULE_VENDOR_ID, in_slot ? 0x002A : 0x3017, "igb");
            char mac[32];
            // The last two bytes carry n, which keeps the addresses distinct: port 1023 ends in
            // 03:ff.
            std::snprintf(mac, sizeof mac, "00:90:0b:00:%.2x:%.2x", (n >> 8) & 0xFF, n & 0xFF);
            machine.add_pci_nic(name_of("eth", n), root_port + "/" + location(bus, dev, fun), nic, mac);
            auto b = static_cast<uint8_t>(bus), d = static_cast<uint8_t>(dev), f = static_cast<uint8_t>(fun);
            records.push_back(in_slot ? velm::test::system_slot(name_of("Slot ", n), b, d, f)
                                      : velm::test::onboard_device(name_of("LAN ", n), b, d, f));
        }
        // The end marker has to follow the last port's record, before the table is assembled.
        records.push_back(velm::test::end_of_table());
        place_in_sysfs(machine, velm::test::EntryForm::v3, velm::test::smbios_table(records));
    }

    unsigned ports() const { return GetParam(); }
    // Decides both the NIC's subsystem device and the record type, so changing it moves the two
    // together.
    static bool in_a_slot(unsigned n) { return n % 4 < 2; }
    static std::string slot_of(unsigned n) { return name_of(in_a_slot(n) ? "Slot " : "LAN ", n); }
    // Requiring a digit after "eth" keeps out other text that starts this way, and lets the caller
    // hand the rest to std::stoul, which throws when there is no number.
    static bool is_port_row(const std::string &line) {
        return line.rfind("eth", 0) == 0 && line.size() > 3 && line[3] >= '0' && line[3] <= '9';
    }

    velm::test::FakeMachine machine;
};

TEST_P(LargeMachine, TheReportListsEveryPortInItsOwnRecord) {
    CommandResult r = run_velm(machine.root(), {"-a"});
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::set<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        if (!is_port_row(line)) continue;
        std::string eth = line.substr(0, line.find(' '));
        // The number picks the expected record. The comparison below includes a trailing space, so
        // "Slot 1" is not accepted where the row says "Slot 10".
        unsigned n = static_cast<unsigned>(std::stoul(eth.substr(3)));
        // The slot column starts at 68.
        ASSERT_EQ(line.substr(68, slot_of(n).size() + 1), slot_of(n) + " ") << line;
        listed.insert(eth);
    }
    // The set holds distinct names, so a port printed twice cannot make up for a missing one.
    EXPECT_EQ(listed.size(), ports());
    // The legend's alone.
    EXPECT_EQ(r.out.find("(!!)"), r.out.rfind("(!!)"));
    // Equal first and last positions would also hold if the mark were absent altogether; this line
    // demands that it is there, at the start of the legend's line.
    EXPECT_NE(r.out.find("\n(!!) means"), std::string::npos);
}

TEST_P(LargeMachine, TheLastPortIsFoundByName) {
    // With a port count divisible by 4 the last port is function 3, hence a "LAN" record: 1024
    // ports give eth1023 and "LAN 1023", which -udev prints with an underscore for the space.
    const std::string last = name_of("eth", ports() - 1);
    CommandResult one = run_velm(machine.root(), {"-d", last});
    EXPECT_EQ(one.status, 0);
    // The newline before and the space after tie the match to a whole name at the start of a row.
    std::string row(1, '\n');
    row += last;
    row += ' ';
    EXPECT_NE(one.out.find(row), std::string::npos) << one.out;
    CommandResult udev = run_velm(machine.root(), {"-udev", last});
    EXPECT_EQ(udev.status, 0);
    EXPECT_NE(udev.out.find("VELM_SLOT=LAN_" + std::to_string(ports() - 1) + "\n"), std::string::npos) << udev.out;
}

TEST_P(LargeMachine, SysinfoCountsEveryRecord) {
    CommandResult r = run_velm(machine.root(), {"-sysinfo"});
    EXPECT_EQ(r.status, 0);
    // Two of every four functions are in slots, so each kind has half the ports: 512 and 512 for
    // 1024.
    const std::string counts = "Onboard_cnt: " + std::to_string(ports() / 2) + "\nSlot_cnt: " +
                               std::to_string(ports() / 2) + "\n";
    EXPECT_EQ(r.out.substr(0, counts.size()), counts);
    std::string slot_line(1, '\n');  // appended: GCC 12 warns falsely of "literal" + string
    // Third from last is function 1, the last port in a slot: "Slot 1021" for 1024 ports.
    slot_line += slot_of(ports() - 3);
    slot_line += ": RXM-";
    EXPECT_NE(r.out.find(slot_line), std::string::npos) << r.out;
}

// morsk.cfg holds every controlling bypass port that the report gives a segment.
TEST_P(LargeMachine, MorskCfgHoldsEveryBypassPortWithASegment) {
    CommandResult report = run_velm(machine.root(), {"-a"});
    std::istringstream lines(report.out);
    size_t with_segment = 0;
    for (std::string line; std::getline(lines, line);) {
        // The trailing space and the "-C" leave out the plain A_BYPASS ports, and a row with "(?)"
        // counts as having no segment.
        if (is_port_row(line) && line.find(" A_BYPASS-C ") != std::string::npos &&
            line.find(" (?) ") == std::string::npos) {
            ++with_segment;
        }
    }
    // Without this, a report with no such rows and an empty file would agree at zero.
    ASSERT_GT(with_segment, 0u);
    // Runs in the machine's root, where morsk.cfg is read back from afterwards.
    CommandResult r = run_velm(machine.root(), {"-morsk.cfg"}, machine.root());
    EXPECT_EQ(r.status, 0);
    std::string cfg = velm::test::read_file(machine.root() + "/morsk.cfg");
    size_t records = 0;
    for (size_t at = cfg.find("eth_name: "); at != std::string::npos; at = cfg.find("eth_name: ", at + 1)) ++records;
    EXPECT_EQ(records, with_segment);
}

// Counts must be multiples of 4: the even split and the records expected for the last ports depend
// on it.
INSTANTIATE_TEST_SUITE_P(Ports, LargeMachine, ::testing::Values(1024u, 4096u),
                         [](const ::testing::TestParamInfo<unsigned> &p) { return std::to_string(p.param); });

}  // namespace
