// velm_open: rebuilds every table from the running system in one fixed
// order. A step that fails ends the pipeline with its own code; the library
// is open only when the last step is reached.

#include "bypass/bypass_segments.h"
#include "discovery/port_scan.h"
#include "discovery/virtual_functions.h"
#include "lifecycle/lifecycle.h"
#include "modules/final_model_names.h"
#include "modules/hybrid_modules.h"
#include "modules/legacy_identification.h"
#include "modules/module_name_file.h"
#include "modules/multi_root.h"
#include "pipeline/pipeline.h"
#include "smbios/firmware_search.h"
#include "platform/panel_names.h"
#include "platform/port_entries.h"
#include "platform/slot_entries.h"
#include "smbios/search_failures.h"
#include "smbios/slot_override_file.h"
#include "sys/file_failure.h"
#include "tables/tables.h"

namespace {

OpenInput failed_input = OpenInput::none;

// The configuration file of the last open, kept for the audit.
velm::platform::PlatformConfig &open_config() {
    static velm::platform::PlatformConfig config;
    return config;
}
bool config_read = false;

// A step that reads one of the input files failed: remember which file.
velm_status input_failed(OpenInput input, velm_status rc) {
    failed_input = input;
    return rc;
}

}  // namespace

OpenInput velm_open_failed_input() { return failed_input; }

const velm::platform::PlatformConfig *velm_open_configuration() { return config_read ? &open_config() : nullptr; }

extern "C" velm_status velm_open(void) {
    g_velm_init = -1;
    failed_input = OpenInput::none;
    // What the command says on standard error is this open's alone.
    velm::sys::forget_file_failure();
    velm::smbios::forget_search_failures();
    config_read = false;

    velm_status rc = check_environment();
    if (rc != VELM_OK) return rc;

    clear_device_tables();

    // Slot table: -diag files or the -dmi_dump file, else the slot override
    // file, else the firmware's SMBIOS data unless -vm. The firmware
    // search's result is not examined: without SMBIOS data the ports simply
    // have no slot.
    if (g_diag != 0 || g_dmi_dump != 0) {
        (void)Search_SMBIOS_entry_point(g_entry_point_file, g_dmi_file);
    } else if (g_smbios_flag != 0) {
        rc = Search_SMBIOS_cfg(g_smbios_file_name);
        if (rc != VELM_OK) return input_failed(OpenInput::slot_override_file, rc);
    } else if (g_vm_bypass == 0) {
        (void)Search_SMBIOS_entry_point(nullptr, nullptr);
    }

    // With -config: the file, read once for both of its passes; first the
    // slot renames and PCIe-switch slots, before the scan matches ports to slots.
    velm::platform::PlatformConfig &config = open_config();
    if (g_config_flag != 0) {
        rc = config.read(g_config_file_name);
        if (rc != VELM_OK) return input_failed(OpenInput::config_file, rc);
        config_read = true;
        rc = velm::platform::apply_slot_entries(config);
        if (rc != VELM_OK) return input_failed(OpenInput::config_file, rc);
    }

    rc = get_all_eth_devices_info();
    if (rc != VELM_OK) return rc;

    // With -config: panel names and features of the scanned ports.
    if (g_config_flag != 0) {
        rc = velm::platform::apply_port_entries(config);
        if (rc != VELM_OK) return input_failed(OpenInput::config_file, rc);
    }

    velm_handle_multi_root();
    if (g_legacy_flag != 0) {
        velm_handle_legacy_RXM();
        if (g_RXM_name_flag != 0) {
            rc = velm_check_RXM_name_file(g_RXM_name_file_name);
            if (rc != VELM_OK) return input_failed(OpenInput::module_name_file, rc);
        }
    }

    velm_assign_final_model_name();
    // Default panel names, for the ports the configuration file left unnamed;
    // they follow the final model names, which decide the countdown.
    velm_assign_final_panel_name();
    velm_handle_hybrid_RXM();
    velm_assign_bypass_seg();
    velm_get_system_info();
    // Last: every pass above, and the counts, are the physical ports' alone.
    attach_virtual_functions();

    g_velm_init = 0;
    return VELM_OK;
}
