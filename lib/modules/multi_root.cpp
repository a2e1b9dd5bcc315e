#include "modules/multi_root.h"

#include <cstring>

#include "tables/tables.h"

namespace {

// Adds T's device-ID statistics to S's. IDs beyond the four S can hold are
// not recorded.
void add_device_ids(smbios_slot_entry &s, const smbios_slot_entry &t) {
    for (int k = 0; k < t.device_id_number && k < kMaxSlotDeviceIds; ++k) {
        int at = 0;
        while (at < s.device_id_number && s.device_ids[at] != t.device_ids[k]) ++at;
        if (at < s.device_id_number) {
            s.device_id_counts[at] = static_cast<uint8_t>(s.device_id_counts[at] + t.device_id_counts[k]);
        } else if (s.device_id_number < kMaxSlotDeviceIds) {
            s.device_ids[at] = t.device_ids[k];
            s.device_id_counts[at] = t.device_id_counts[k];
            ++s.device_id_number;
        }
    }
}

}  // namespace

int velm_handle_multi_root() {
    const uint32_t count = velm_system_environment_info.eth_smbios_t9_t41_number;
    for (uint32_t i = 0; i < count && i < kMaxSlots; ++i) {
        smbios_slot_entry &s = velm_smbios_t9_t41_mapping[i];
        if (s.type != kSmbiosSystemSlot || s.slot_name[0] == '\0') continue;
        for (uint32_t j = i + 1; j < count && j < kMaxSlots; ++j) {
            smbios_slot_entry &t = velm_smbios_t9_t41_mapping[j];
            if (std::strcmp(t.slot_name, s.slot_name) != 0) continue;
            t.slot_name[0] = '\0';
            s.match_count = static_cast<uint8_t>(s.match_count + t.match_count);
            if (s.vendor_id == 0) s.vendor_id = t.vendor_id;
            add_device_ids(s, t);
        }
    }
    return 0;
}
