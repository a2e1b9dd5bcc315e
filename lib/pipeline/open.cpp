// velm_open: rebuilds every table from the running system in one fixed
// order. A step that fails ends the pipeline with its own code; the library
// is open only when the last step is reached.

#include <utility>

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
#include "tables/findings.h"
#include "tables/machine.h"
#include "tables/tables.h"

namespace {

// The configuration file of the last open, kept for the audit.
velm::platform::PlatformConfig &open_config() {
    static velm::platform::PlatformConfig config;
    return config;
}
bool config_read = false;

// An input file named on the command line could not be read: the open
// fails with the reader's code, except for an audit (`faults`). The reader
// made the audit's finding of it then, and the open goes on as if the file
// had not been named (true).
bool goes_on_without_file(const velm::audit::Findings *faults) {
    if (faults == nullptr) return false;
    // Said in the finding: nothing for the command to say after the audit.
    velm::sys::forget_file_failure();
    return true;
}

}  // namespace

const velm::platform::PlatformConfig *velm_open_configuration() { return config_read ? &open_config() : nullptr; }

extern "C" velm_status velm_open(void) { return open_machine(velm::options_from_settings(), false); }

velm_status open_machine(const velm::Options &given, bool audit) {
    g_velm_init = -1;
    velm::Machine machine;
    machine.options = given;
    const velm::Options &options = machine.options;
    velm::audit::Findings *faults = audit ? &machine.input_findings : nullptr;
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
    bool firmware = !options.vm_bypass;
    if (options.diag || options.dmi_dump) {
        (void)search_slot_records(options);
        firmware = false;
    } else if (options.smbios_flag) {
        rc = read_slot_override_file(options.smbios_file_name.c_str(), faults);
        if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
        if (rc == VELM_OK) {
            firmware = false;
        } else {
            clear_device_tables();  // whatever the reading left
        }
    }
    if (firmware) (void)search_slot_records(options);

    // With -config: the file, read once for both of its passes; first the
    // slot renames and PCIe-switch slots, before the scan matches ports to slots.
    velm::platform::PlatformConfig &config = open_config();
    if (options.config_flag) {
        rc = config.read(options.config_file_name.c_str(), faults);
        if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
        config_read = rc == VELM_OK;
    }
    if (config_read) {
        rc = velm::platform::apply_slot_entries(config, faults);
        if (rc != VELM_OK) return rc;
    }

    rc = get_all_eth_devices_info(options);
    if (rc != VELM_OK) return rc;

    // With -config: panel names and features of the scanned ports.
    if (config_read) {
        rc = velm::platform::apply_port_entries(config, options, faults);
        if (rc != VELM_OK) return rc;
    }

    velm_handle_multi_root();
    if (options.legacy_flag) {
        velm_handle_legacy_RXM();
        if (options.RXM_name_flag) {
            rc = velm_check_RXM_name_file(options.RXM_name_file_name.c_str(), faults);
            if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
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

    velm::replace_current_machine(std::move(machine));
    g_velm_init = 0;
    return VELM_OK;
}
