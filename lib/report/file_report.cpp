// velm -o FILE: the unfiltered port report, written into a file.

#include <cstdio>

#include "discovery/virtual_ports.h"
#include "lifecycle/lifecycle.h"
#include "report/port_report.h"
#include "sys/handles.h"
#include "tables/tables.h"

extern "C" velm_status velm_fprint_scan_result(const char *file_path) {
    velm_status rc = INIT_CHECK();
    if (rc != VELM_OK) return rc;
    if (file_path == nullptr) return VELM_ERR_PARAM_NULL_POINTER;

    // A file the user named: opened as given, not below the system root.
    velm::sys::File file(file_path, "w");
    if (!file) return VELM_ERR_OPEN_FILE;
    print_report_header(file.get());
    uint32_t count = velm_system_environment_info.eth_device_number;
    if (count > kMaxPorts) count = kMaxPorts;
    for (uint32_t i = 0; i < count; ++i) print_port_row(file.get(), static_cast<int32_t>(i));
    if (g_novlan == 0) get_all_virtual_eth_devices_info(nullptr, file.get());
    print_report_legend(file.get());

    // A full disk must not pass for a written report.
    bool written = std::ferror(file.get()) == 0;
    if (!file.close() || !written) return VELM_ERR_CLOSE_FILE;
    return VELM_OK;
}
