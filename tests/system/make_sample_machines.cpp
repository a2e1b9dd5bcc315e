// Every machine of the end-to-end tests, and one of hostile names, below a
// directory, for the system tests that run the real programs over them:
//     velm_sample_machines DIRECTORY
// writes, for each machine NAME, DIRECTORY/NAME/root (the machine, for
// velm -root), DIRECTORY/NAME/options (the trailing options its tests give,
// one a line) and DIRECTORY/NAME/cwd (the working directory they run in,
// or an empty line).
//
// The hostile machine has the names the text exposition must escape or
// cannot carry: quotes and backslashes in interface names, a line feed and
// a byte that is not UTF-8 in slot designations, an escape sequence in a
// module's designation, UTF-8 in panel names.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/fake_smbios.h"
#include "harness/sample_machines.h"
#include "modules/module_vendor.h"

namespace {

using velm::test::FakeMachine;
using velm::test::PciFunctionSpec;

std::vector<std::string> build_hostile(FakeMachine &machine) {
    machine.add_loopback();
    PciFunctionSpec bypass = PciFunctionSpec::nic(0x8086, 0x1521, MODULE_VENDOR_ID, 0x201A, "igb");
    machine.add_pci_nic("lan\"0", "00:1c.0/01:00.0", bypass, "00:90:0b:00:00:03");
    machine.add_pci_nic("lan\\1", "00:1c.0/01:00.1", bypass, "00:90:0b:00:00:04");
    machine.add_pci_nic("eth2", "00:1d.0/02:00.0", bypass, "00:90:0b:00:00:05");
    machine.add_pci_nic("eth3", "00:1d.0/02:00.1", bypass, "00:90:0b:00:00:06");
    machine.add_pci_nic("eth\x1b[2J", "00:19.0", PciFunctionSpec::nic(0x8086, 0x15b8, 0x8086, 0), "00:90:0b:00:00:07");
    velm::test::place_in_sysfs(machine, velm::test::EntryForm::v3,
                               velm::test::smbios_table({velm::test::onboard_device("LAN\x1b]0;x\x07", 0x00, 0x19, 0),
                                                         velm::test::system_slot("Slot\n1", 0x00, 0x1c, 0),
                                                         velm::test::system_slot("Slot\t\xff \"2\"", 0x00, 0x1d, 0),
                                                         velm::test::end_of_table()}));
    machine.write_file("velm.cfg", "SLOT_NAME=\"Slot\t\xff \"2\"\"\n"
                                   "FUNCTION/NAME/FEATURE=\"0/Fl\xc3\xb8" "de \xe2\x82\xac\\/A_BYPASS\"\n"
                                   "FUNCTION/NAME/FEATURE=\"1/\xf0\x9f\x94\x8c \xe5\x8f\xa3/A_BYPASS\"\n");
    return {"-config", machine.path("velm.cfg")};
}

void write_machine(const std::filesystem::path &dir, const std::string &name,
                   const std::function<std::vector<std::string>(FakeMachine &)> &build, const std::string &cwd) {
    std::filesystem::path home = dir / name;
    std::filesystem::create_directories(home);
    FakeMachine machine((home / "root").string());
    std::vector<std::string> options = build(machine);
    std::ofstream listed(home / "options");
    for (const std::string &option : options) listed << option << '\n';
    std::ofstream(home / "cwd") << (cwd.empty() ? "" : machine.path(cwd)) << '\n';
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm_sample_machines DIRECTORY\n");
        return 2;
    }
    try {
        std::filesystem::path dir = argv[1];
        for (const velm::test::SampleRun &run : velm::test::sample_runs()) write_machine(dir, run.name, run.build, run.cwd);
        write_machine(dir, "hostile_names", build_hostile, "");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velm_sample_machines: %s\n", e.what());
        return 1;
    }
    return 0;
}
