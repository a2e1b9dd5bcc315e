// velm -o FILE: the unfiltered port report, written into a file.

#include <cstdio>

#include "lifecycle/lifecycle.h"
#include "report/port_report.h"
#include "sys/file_failure.h"
#include "sys/file_replace.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"

namespace {

void write_report(FILE *out, velm::Machine &machine) {
    print_report_header(out);
    for (eth_device_entry &port : machine.ports) print_port_row(out, port);
    if (!machine.options.novlan) get_all_virtual_eth_devices_info(machine, nullptr, out);
    print_report_legend(out, physical_port_count(machine.ports) < machine.ports.size());
}

}  // namespace

extern "C" velm_status velm_fprint_scan_result(const char *file_path) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    if (file_path == nullptr) return VELM_ERR_PARAM_NULL_POINTER;

    // A file the user named: opened as given, not below the system root, and
    // replaced whole or not at all (a full disk leaves the old report).
    // The rows clear the feature mismatch marks they show.
    velm::Machine &machine = velm::current_machine_to_change();
    velm::sys::ReplaceResult written = velm::sys::replace_file(file_path, [&machine](FILE *out) {
        write_report(out, machine);
        return true;
    });
    return velm::sys::replace_outcome(file_path, written);
}
