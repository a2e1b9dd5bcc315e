// velm -sysinfo: which module sits in which slot, which device serves which
// onboard designation.

#include <cstdio>

#include "lifecycle/lifecycle.h"
#include "report/system_info.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"

bool is_listed_onboard_port(const eth_device_entry &port) {
    // A virtual function shares its physical function's designation; it is no device of its own.
    return port.smbios_type == kSmbiosOnboardDevice && port.slot_name[0] != '\0' && !is_virtual_function(port);
}

bool is_listed_system_slot(const smbios_slot_entry &slot) {
    return slot.type == kSmbiosSystemSlot && slot.slot_name[0] != '\0';
}

velm_status velm::report::print_system_info(FILE *out) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;

    const velm::Machine &machine = velm::current_machine();
    debug_slot_table(machine);
    const system_environment_info &info = machine.info;
    std::fprintf(out, "Onboard_cnt: %u\n", info.onboard_number);
    std::fprintf(out, "Slot_cnt: %u\n", info.slot_number);
    for (const eth_device_entry &port : machine.ports) {
        if (!is_listed_onboard_port(port)) continue;
        // Designations and model names come from outside: escaped.
        velm::text::print_escaped(out, "%s: %s\n", port.slot_name,
                                  port.model[0] != '\0' ? port.model.c_str() : "Onboard");
    }
    for (const smbios_slot_entry &slot : machine.slots) {
        if (!is_listed_system_slot(slot)) continue;
        velm::text::print_escaped(out, "%s: %s\n", slot.slot_name, slot.module_model);
    }
    return VELM_OK;
}

extern "C" velm_status velm_print_system_info(void) { return velm::report::print_system_info(stdout); }
