// velm -a, -d, -f, -p: the port table, narrowed to one interface, one
// feature or one PCI function.

#include <cstdio>
#include <cstring>

#include "lifecycle/lifecycle.h"
#include "report/port_report.h"
#include "report/terminal_report.h"
#include "report/system_info.h"
#include "tables/feature_words.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/trim.h"

namespace {

constexpr const char *kPciDomain0 = "0000:";

// A port passes the feature filter when it shares a bit with the code;
// NCSI/1PPS asks for exactly that code.
bool has_feature(uint8_t stored, uint8_t code) {
    if (code == FEATURE_NCSI_1PPS) return stored == FEATURE_NCSI_1PPS;
    return (stored & code) != 0;
}

// The address as given to -p, against "BB:DD.F" and "BB:DD.FF", either
// after the domain "0000:" as lspci -D, ethtool and udev write it; the scan
// knows domain 0 alone, so another domain matches nothing.
bool at_pci_address(const eth_device_entry &port, const char *address) {
    if (std::strncmp(address, kPciDomain0, std::strlen(kPciDomain0)) == 0) address += std::strlen(kPciDomain0);
    char text[32];
    velm::text::format_text(text, sizeof text, "%.2X:%.2X.%.1X", port.bus, port.dev, port.fun);
    if (std::strcmp(text, address) == 0) return true;
    velm::text::format_text(text, sizeof text, "%.2X:%.2X.%.2X", port.bus, port.dev, port.fun);
    return std::strcmp(text, address) == 0;
}

}  // namespace

velm_status velm::report::print_scan_result(FILE *out, char *eth_name, char *feature, char *pci_address,
                                            uint32_t *rows) {
    uint32_t listed = 0;
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;

    bool filtered = eth_name != nullptr || feature != nullptr || pci_address != nullptr;
    // Interface names match case-sensitively; feature words and addresses do not.
    str_upper_case(feature);
    str_upper_case(pci_address);
    uint8_t feature_code = feature != nullptr ? feature_filter_code(feature) : 0;

    // The rows clear the feature mismatch marks they show.
    velm::Machine &machine = velm::current_machine_to_change();
    debug_slot_table(machine);
    print_report_header(out);
    bool vf_rows = false;
    auto print_result_one = [&vf_rows, out](eth_device_entry &port) {
        vf_rows = vf_rows || is_virtual_function(port);
        print_port_row(out, port);
    };
    for (eth_device_entry &port : machine.ports) {
        if (!filtered) {
            print_result_one(port);
            ++listed;
            continue;
        }
        if (eth_name != nullptr && port.eth_name == eth_name) {
            print_result_one(port);
            ++listed;
            break;
        }
        if (feature != nullptr) {
            if (has_feature(port.feature, feature_code)) {
                print_result_one(port);
                ++listed;
            }
            continue;
        }
        if (pci_address != nullptr && at_pci_address(port, pci_address)) {
            print_result_one(port);
            ++listed;
            break;
        }
    }

    bool novlan = machine.options.novlan;
    if (!novlan && pci_address == nullptr && (feature == nullptr || feature_code == 0)) {
        get_all_virtual_eth_devices_info(machine, eth_name, out, &listed);
    }
    print_report_legend(out, vf_rows);
    if (rows != nullptr) *rows = listed;
    return VELM_OK;
}

extern "C" velm_status velm_print_scan_result(char *eth_name, char *feature, char *pci_address) {
    return velm::report::print_scan_result(stdout, eth_name, feature, pci_address, nullptr);
}

void print_port_table_of(velm::Machine &machine, std::span<const uint32_t> ports) {
    debug_slot_table(machine);
    print_report_header(stdout);
    for (uint32_t i : ports) {
        if (i < machine.ports.size()) print_result_one(machine.ports[i]);
    }
    if (!machine.options.novlan) get_all_virtual_eth_devices_info(machine, nullptr, nullptr, nullptr);
    print_report_legend(stdout);
}
