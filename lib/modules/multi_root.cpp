#include "modules/multi_root.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "tables/name_index.h"
#include "tables/tables.h"

namespace {

uint32_t saturated_sum(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// Adds T's device-ID statistics to S's. IDs beyond the four S can hold are
// not recorded.
void add_device_ids(smbios_slot_entry &s, const smbios_slot_entry &t) {
    for (int k = 0; k < t.device_id_number && k < kMaxSlotDeviceIds; ++k) {
        int at = 0;
        while (at < s.device_id_number && s.device_ids[at] != t.device_ids[k]) ++at;
        if (at < s.device_id_number) {
            s.device_id_counts[at] = saturated_sum(s.device_id_counts[at], t.device_id_counts[k]);
        } else if (s.device_id_number < kMaxSlotDeviceIds) {
            s.device_ids[at] = t.device_ids[k];
            s.device_id_counts[at] = t.device_id_counts[k];
            ++s.device_id_number;
        }
    }
}

// The first system slot of the entries sharing one name (in table order)
// stands for them all: every later entry of the name is joined into it.
// Entries before it (onboard records) stay as they are.
void join_run(std::vector<smbios_slot_entry> &slots, std::span<const uint32_t> same_name) {
    size_t first = 0;
    while (first < same_name.size() && slots[same_name[first]].type != kSmbiosSystemSlot) ++first;
    if (first == same_name.size()) return;
    smbios_slot_entry &s = slots[same_name[first]];
    for (size_t k = first + 1; k < same_name.size(); ++k) {
        smbios_slot_entry &t = slots[same_name[k]];
        t.slot_name.clear();
        t.name_joined = 1;
        t.joined_into = same_name[first];
        // Counted up to 255, as each entry counts its matches.
        s.match_count = static_cast<uint8_t>(std::min(s.match_count + t.match_count, UINT8_MAX));
        if (s.vendor_id == 0) s.vendor_id = t.vendor_id;
        add_device_ids(s, t);
    }
}

}  // namespace

int velm_handle_multi_root(std::vector<smbios_slot_entry> &slots) {
    const NameIndex<smbios_slot_entry> by_name(slots, &smbios_slot_entry::slot_name);
    // Runs of one name are disjoint, so joining them one run after the other
    // is joining them in table order.
    by_name.for_each_run([&slots](std::span<const uint32_t> same_name) {
        if (slots[same_name.front()].slot_name[0] != '\0') join_run(slots, same_name);
    });
    return 0;
}
