// velm_open: rebuilds every table from the running system in one fixed
// order. A step that fails ends the pipeline with its own code; the library
// is open only when the last step is reached.

#include <utility>
#include <vector>

#include "bypass/bypass_segments.h"
#include "discovery/port_scan.h"
#include "discovery/virtual_functions.h"
#include "lifecycle/lifecycle.h"
#include "modules/default_panel_names.h"
#include "modules/final_model_names.h"
#include "modules/hybrid_modules.h"
#include "modules/legacy_identification.h"
#include "modules/module_name_file.h"
#include "modules/multi_root.h"
#include "pipeline/pipeline.h"
#include "smbios/firmware_search.h"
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

velm_status build_machine(velm::Machine &machine, bool audit);

}  // namespace

const velm::platform::PlatformConfig *velm_open_configuration() { return config_read ? &open_config() : nullptr; }

extern "C" velm_status velm_open(void) { return open_machine(velm::options_from_settings(), false); }

velm_status open_machine(const velm::Options &given, bool audit) {
    g_velm_init = -1;
    // Without the sysfs directories nothing is read: the machine before stays.
    velm_status rc = check_environment();
    if (rc != VELM_OK) return rc;
    velm::Machine machine;
    machine.options = given;
    rc = build_machine(machine, audit);
    // Kept even when a step failed, as far as the open got: the operations
    // refuse to run on it (the library is not open), a test may look at it.
    velm::replace_current_machine(std::move(machine));
    if (rc == VELM_OK) g_velm_init = 0;
    return rc;
}

namespace {

// The steps of the open, each writing into `machine`.
velm_status build_machine(velm::Machine &machine, bool audit) {
    const velm::Options &options = machine.options;
    velm::audit::Findings *faults = audit ? &machine.input_findings : nullptr;
    // What the command says on standard error is this open's alone.
    velm::sys::forget_file_failure();
    velm::smbios::forget_search_failures();
    config_read = false;

    velm_status rc = VELM_OK;

    // Slot table: -diag files or the -dmi_dump file, else the slot override
    // file, else the firmware's SMBIOS data unless -vm. The firmware
    // search's result is not examined: without SMBIOS data the ports simply
    // have no slot.
    bool firmware = !options.vm_bypass;
    if (options.diag || options.dmi_dump) {
        (void)search_slot_records(options, machine.slots);
        firmware = false;
    } else if (options.smbios_flag) {
        rc = read_slot_override_file(options.smbios_file_name.c_str(), machine.slots, faults);
        if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
        if (rc == VELM_OK) {
            firmware = false;
        } else {
            machine.slots.clear();  // whatever the reading left
        }
    }
    if (firmware) (void)search_slot_records(options, machine.slots);

    // With -config: the file, read once for both of its passes; first the
    // slot renames and PCIe-switch slots, before the scan matches ports to slots.
    velm::platform::PlatformConfig &config = open_config();
    if (options.config_flag) {
        rc = config.read(options.config_file_name.c_str(), faults);
        if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
        config_read = rc == VELM_OK;
    }
    if (config_read) {
        rc = velm::platform::apply_slot_entries(config, machine.slots, faults);
        if (rc != VELM_OK) return rc;
    }

    std::vector<eth_device_entry> virtual_functions;
    rc = get_all_eth_devices_info(machine, virtual_functions);
    if (rc != VELM_OK) return rc;

    // With -config: panel names and features of the scanned ports.
    if (config_read) {
        rc = velm::platform::apply_port_entries(config, machine.ports, options, faults);
        if (rc != VELM_OK) return rc;
    }

    velm_handle_multi_root(machine.slots);
    if (options.legacy_flag) {
        velm_handle_legacy_RXM(machine);
        if (options.RXM_name_flag) {
            rc = velm_check_RXM_name_file(options.RXM_name_file_name.c_str(), machine.ports, faults);
            if (rc != VELM_OK && !goes_on_without_file(faults)) return rc;
        }
    }
    velm_assign_final_model_name(machine);
    // Default panel names, for the ports the configuration file left unnamed;
    // they follow the final model names, which decide the countdown.
    assign_default_panel_names(machine.ports);
    velm_handle_hybrid_RXM(machine.ports);
    velm_assign_bypass_seg(machine.ports);
    machine.info = velm_get_system_info(machine);
    // Last: every pass above, and the counts, are the physical ports' alone.
    attach_virtual_functions(machine.ports, std::move(virtual_functions));
    return VELM_OK;
}

}  // namespace
