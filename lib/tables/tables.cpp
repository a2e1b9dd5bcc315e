#include "tables/tables.h"

#include <cstring>

eth_device_entry velm_eth_device_mapping[kMaxPorts];
smbios_slot_entry velm_smbios_t9_t41_mapping[kMaxSlots];
device_mapping_entry DEVICE_MAPPING[MAXIMUM_DEVICE_MAPPING_NUMBER];
uint32_t Orvane_sub_id_number;
system_environment_info velm_system_environment_info;
char model_name[kNameSize];

void clear_device_tables() {
    std::memset(velm_eth_device_mapping, 0, sizeof velm_eth_device_mapping);
    std::memset(velm_smbios_t9_t41_mapping, 0, sizeof velm_smbios_t9_t41_mapping);
    std::memset(&velm_system_environment_info, 0, sizeof velm_system_environment_info);
}
