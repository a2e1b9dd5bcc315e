#include "pipeline/pipeline.h"
#include "tables/tables.h"

system_environment_info velm_get_system_info(const velm::Machine &machine) {
    system_environment_info info;
    for (const eth_device_entry &port : machine.ports) {
        if (port.slot_name[0] != '\0' && port.smbios_type == kSmbiosOnboardDevice) ++info.onboard_number;
    }
    for (const smbios_slot_entry &slot : machine.slots) {
        if (slot.slot_name[0] != '\0' && slot.type == kSmbiosSystemSlot) ++info.slot_number;
    }
    return info;
}
