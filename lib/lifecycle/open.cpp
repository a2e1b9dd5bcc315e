// velm_open: rebuilds every table from the running system in one fixed
// order. A step that fails ends the pipeline with its own code; the library
// is open only when the last step is reached.

#include "discovery/port_scan.h"
#include "lifecycle/lifecycle.h"
#include "smbios/slot_override_file.h"
#include "tables/tables.h"

extern "C" velm_status velm_open(void) {
    g_velm_init = -1;

    velm_status rc = check_environment();
    if (rc != VELM_OK) return rc;

    clear_device_tables();

    // Slot table: -diag files, else the slot override file, else the
    // firmware's SMBIOS data unless -vm. The firmware search's result is not
    // examined: without SMBIOS data the ports simply have no slot.
    if (g_diag != 0) {
        // (The SMBIOS search over the two diagnostic files plugs in here.)
    } else if (g_smbios_flag != 0) {
        rc = Search_SMBIOS_cfg(g_smbios_file_name);
        if (rc != VELM_OK) return rc;
    } else if (g_vm_bypass == 0) {
        // (The SMBIOS search over the firmware's data plugs in here.)
    }

    // With -config: slot renames and PCIe-switch slots. (Platform configuration.)

    rc = get_all_eth_devices_info();
    if (rc != VELM_OK) return rc;

    // With -config: panel names and features. (Platform configuration.)

    // Multi-root joins, then with -legacy the legacy names and the
    // module-name file. (Module identification.)

    // Final model names, default panel names, hybrid modules and bypass
    // segments plug in here, before the counts.
    velm_get_system_info();

    g_velm_init = 0;
    return VELM_OK;
}
