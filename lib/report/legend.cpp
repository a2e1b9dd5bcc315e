/*
 * Prints the fixed key to the marks a port report can show. The lines on the marks appear whether
 * or not a row carried them; only the virtual function line depends on the caller.
 */
#include "report/port_report.h"

// What the marks of the rows mean; printed after every port report.
void print_report_legend(FILE *out, bool virtual_functions) {
    std::fprintf(out, "(*) means default, user can use config file to overwrite the panel name.\n");
    std::fprintf(out, "(!) means CFG file feature is not matched with Orvane default feature.\n");
    std::fprintf(out,
                 "(?) means CFG file changed the slot number of slot name or NO matched SMBIOS type9/41 record.\n"
                 "    VELM can't identify the slot number to output corresponding seg number.\n");
    std::fprintf(out, "(u) means this NIC device is from USB. The vid and did are from USB.\n");
    std::fprintf(out, "(!!) means there is no valid type 9/41 SMBIOS record. Please contact Orvane.\n");
    std::fprintf(out,
                 "N/A in slot name means it's a USB network device or a virtual network device. It's NOT a PCIE "
                 "network device.\n");
    // print_scan_result passes true once it has printed a row for a virtual function, so a report
    // without such rows does not explain a "vfN" that nobody sees.
    if (virtual_functions) {
        std::fprintf(out,
                     "vfN after a panel name means SR-IOV virtual function N of the port with that panel name. It "
                     "has no panel port, segment or morsk.cfg line of its own.\n");
    }
}
