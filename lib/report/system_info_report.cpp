// velm -sysinfo: which module sits in which slot, which device serves which
// onboard designation.

#include <cstdio>

#include "lifecycle/lifecycle.h"
#include "report/system_info.h"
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

extern "C" velm_status velm_print_system_info(void) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;

    debug_slot_table();
    const system_environment_info &info = velm_system_environment_info;
    std::printf("Onboard_cnt: %u\n", info.onboard_number);
    std::printf("Slot_cnt: %u\n", info.slot_number);

    uint32_t ports = info.eth_device_number < kMaxPorts ? info.eth_device_number : kMaxPorts;
    for (uint32_t i = 0; i < ports; ++i) {
        const eth_device_entry &port = velm_eth_device_mapping[i];
        if (!is_listed_onboard_port(port)) continue;
        // Designations and model names come from outside: escaped.
        velm::text::print_escaped(stdout, "%s: %s\n", port.slot_name, port.model[0] != '\0' ? port.model : "Onboard");
    }

    uint32_t slots = info.eth_smbios_t9_t41_number < kMaxSlots ? info.eth_smbios_t9_t41_number : kMaxSlots;
    for (uint32_t i = 0; i < slots; ++i) {
        const smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[i];
        if (!is_listed_system_slot(slot)) continue;
        velm::text::print_escaped(stdout, "%s: %s\n", slot.slot_name, slot.module_model);
    }
    return VELM_OK;
}
