// Every machine of the end-to-end tests, and one of hostile names, below a
// directory, for the system tests that run the real programs over them:
//     velm_sample_machines DIRECTORY
// writes, for each machine NAME, DIRECTORY/NAME/root (the machine, for
// velm -root), DIRECTORY/NAME/options (the trailing options its tests give,
// one a line) and DIRECTORY/NAME/cwd (the working directory they run in,
// or an empty line).
// The machine of hostile names is build_hostile_names_machine's.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/sample_machines.h"

namespace {

using velm::test::FakeMachine;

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
        write_machine(dir, "hostile_names", velm::test::build_hostile_names_machine, "");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "velm_sample_machines: %s\n", e.what());
        return 1;
    }
    return 0;
}
