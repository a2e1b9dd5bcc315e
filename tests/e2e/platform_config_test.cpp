// The platform configuration file as a user meets it: a faulty file stops
// the command with one message naming the file and the line, then the
// error line, and the status of the code.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/fake_machine.h"
#include "harness/run_velm.h"
#include "harness/sample_machines.h"

namespace {

// One faulty file and what the command must answer. The expected text is the whole output, so an
// extra or missing line fails the case.
struct ConfigCase {
    const char *name;
    // Empty means the file is not written at all, which is how missing_file gets its open error.
    std::string config;
    std::string out;  // the configuration file's path written as <cfg>
    // Equals the code in the error line: 0x80 gives 128 and 0x81 gives 129.
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in messages
// instead of the bytes of the struct.
void PrintTo(const ConfigCase &c, std::ostream *os) { *os << c.name; }

class PlatformConfigCommand : public ::testing::TestWithParam<ConfigCase> {
protected:
    PlatformConfigCommand() { velm::test::build_switch_machine(machine); }
    velm::test::FakeMachine machine;
};

TEST_P(PlatformConfigCommand, StopsWithTheFaultsLine) {
    const ConfigCase &c = GetParam();
    std::string config = machine.path("velm.cfg");
    // The option -config is passed either way; without this write it names a path where the test
    // has put nothing.
    if (!c.config.empty()) machine.write_file("velm.cfg", c.config);
    velm::test::CommandResult r =
        velm::test::run_velm(machine.root(), {"-a", "-config", config, "-smbios_cfg", machine.path("smbios.cfg")});
    std::string out = c.out;
    // Puts the real path in for each <cfg>, which is five characters long. The search resumes
    // behind the inserted path, so the path's own text is not scanned again.
    for (size_t at = out.find("<cfg>"); at != std::string::npos; at = out.find("<cfg>", at + config.size())) {
        out.replace(at, 5, config);
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.status, c.status);
}

const std::string kFormat = "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformConfigCommand,
    ::testing::Values(
        ConfigCase{"missing_file", "", "Error: Open file <cfg> failed.\nError: VELM_ERR_OPEN_FILE (0x80)\n", 128},
        ConfigCase{"no_group", "# only a comment\n", "Can't find SLOT_NAME! <cfg> line: 2\n" + kFormat, 129},
        ConfigCase{"unknown_slot", "SLOT_NAME=\"Slot 1\"\n\nSLOT_NAME=\"Slot 3\"\n",
                   "Can't find SLOT_NAME in SMBIOS type9/41 record! <cfg> line: 3\n" + kFormat, 129},
        ConfigCase{"switch_not_below_the_root", "SLOT_NAME=\"Slot 2\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\n",
                   "Can't find PCIe switch, please check the config file!\n"
                   "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! <cfg> line: 2\n" +
                       kFormat,
                   129},
        ConfigCase{"switch_range_without_dash", "SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1/RXM 1\"\n",
                   "Wrong PCIe_SW_DEV/RXM_SLOT=\" format! <cfg> line: 2\n" + kFormat, 129},
        ConfigCase{"feature_word", "SLOT_NAME=\"Slot 1\"\nPCIe_SW_DEV/RXM_SLOT=\"1-2/RXM 1\"\nSLOT_NAME=\"RXM 1\"\n"
                                   "FUNCTION/NAME/FEATURE=\"0/MGMT/N/A\"\n",
                   "Not supported feature! <cfg> line: 4\n" + kFormat, 129},
        ConfigCase{"feature_fields", "SLOT_NAME=\"Slot 1\"\nFUNCTION/NAME/FEATURE=\"0/LAN1\"\n",
                   "Wrong FUNCTION/NAME/FEATURE=\" format! <cfg> line: 2\n" + kFormat, 129},
        ConfigCase{"bus_order_fields", "SLOT_NAME=\"Slot 1\"\n# bus\nFUNCTION/NAME/BUS_ORDER=\"0/LAN1\"\n",
                   "Wrong FUNCTION/NAME/BUS_ORDER=\" format! <cfg> line: 3\n" + kFormat, 129}),
    [](const ::testing::TestParamInfo<ConfigCase> &p) { return std::string(p.param.name); });

}  // namespace
