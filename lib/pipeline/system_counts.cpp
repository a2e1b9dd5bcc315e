/*
 * Sets two totals from what the filled port and slot tables hold, starting from zero, so a
 * repeated call gives the same numbers.
 */
#include "pipeline/pipeline.h"
#include "tables/tables.h"

velm_status velm_get_system_info() {
    system_environment_info &info = velm_system_environment_info;
    info.onboard_number = 0;
    info.slot_number = 0;
    // Also bounded by the array size, in case the stored count exceeds it.
    for (uint32_t i = 0; i < info.eth_device_number && i < kMaxPorts; ++i) {
        const eth_device_entry &port = velm_eth_device_mapping[i];
        if (port.slot_name[0] != '\0' && port.smbios_type == kSmbiosOnboardDevice) ++info.onboard_number;
    }
    for (uint32_t i = 0; i < info.eth_smbios_t9_t41_number && i < kMaxSlots; ++i) {
        const smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[i];
        if (slot.slot_name[0] != '\0' && slot.type == kSmbiosSystemSlot) ++info.slot_number;
    }
    return VELM_OK;
}
