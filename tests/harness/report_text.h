#pragma once

// The fixed parts of the port report and helpers to compare whole reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm::test {

// Inline, so tests may build their own constants from them at start-up.
inline const std::string kReportHeader =
    "eth name        bus:dev.fun vid  did  svid sdid  mac address        slot name                 panel name       "
    "            feature         seg model      \n";

inline const std::string kReportLegend =
    "(*) means default, user can use config file to overwrite the panel name.\n"
    "(!) means CFG file feature is not matched with Orvane default feature.\n"
    "(?) means CFG file changed the slot number of slot name or NO matched SMBIOS type9/41 record.\n"
    "    VELM can't identify the slot number to output corresponding seg number.\n"
    "(u) means this NIC device is from USB. The vid and did are from USB.\n"
    "(!!) means there is no valid type 9/41 SMBIOS record. Please contact Orvane.\n"
    "N/A in slot name means it's a USB network device or a virtual network device. It's NOT a PCIE network device.\n";

// `text` with every "1d5a" (the default module vendor, as expected outputs
// are written) replaced by the vendor this build was configured with.
std::string with_module_vendor(std::string text);

// The rows of a virtual interface come in directory order, which the file
// system chooses: `out` must be `before`, then exactly `rows` in any order,
// then `after`.
::testing::AssertionResult ReportWithRowsInAnyOrder(const std::string &out, const std::string &before,
                                                    const std::vector<std::string> &rows, const std::string &after);

}  // namespace velm::test
