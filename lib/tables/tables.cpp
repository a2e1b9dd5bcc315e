/*
 * Defines the process-wide tables and clears the port and slot tables by their fill counts.
 */
#include "tables/tables.h"

#include <cstddef>
#include <cstring>

eth_device_entry velm_eth_device_mapping[kMaxPorts];
smbios_slot_entry velm_smbios_t9_t41_mapping[kMaxSlots];
device_mapping_entry DEVICE_MAPPING[MAXIMUM_DEVICE_MAPPING_NUMBER];
uint32_t Orvane_sub_id_number;
system_environment_info velm_system_environment_info;
char model_name[kNameSize];

namespace {

// Entries 0 to count of `table`, as far as it reaches.
template <typename Entry, size_t N>
void clear_filled(Entry (&table)[N], uint32_t count) {
    // A count of 3 clears entries 0 to 3; from 512 on, the size of the array is the limit.
    size_t filled = count < N ? static_cast<size_t>(count) + 1 : N;
    std::memset(table, 0, filled * sizeof(Entry));
}

}  // namespace

void clear_device_tables() {
    clear_filled(velm_eth_device_mapping, velm_system_environment_info.eth_device_number);
    clear_filled(velm_smbios_t9_t41_mapping, velm_system_environment_info.eth_smbios_t9_t41_number);
    // Zeroed last, because the two calls above take their extent from these counters.
    std::memset(&velm_system_environment_info, 0, sizeof velm_system_environment_info);
}
