// velm_open: rebuilds every table from the running system in one fixed
// order. A step that fails ends the pipeline with its own code; the library
// is open only when the last step is reached.

#include "lifecycle/lifecycle.h"
#include "tables/tables.h"

extern "C" velm_status velm_open(void) {
    g_velm_init = -1;

    velm_status rc = check_environment();
    if (rc != VELM_OK) return rc;

    clear_device_tables();

    // Slot table: -diag files, else the slot override file, else the
    // firmware's SMBIOS data unless -vm. (SMBIOS slot records plug in here.)

    // With -config: slot renames and PCIe-switch slots. (Platform configuration.)

    // The port scan. (Port discovery.)

    // With -config: panel names and features. (Platform configuration.)

    // Multi-root joins, then with -legacy the legacy names and the
    // module-name file. (Module identification.)

    // Final model names, default panel names, hybrid modules and bypass
    // segments plug in here, before the counts.
    velm_get_system_info();

    g_velm_init = 0;
    return VELM_OK;
}
