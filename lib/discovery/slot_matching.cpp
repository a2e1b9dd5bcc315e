#include "discovery/slot_matching.h"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "lifecycle/messages.h"
#include "modules/module_fixups.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::debug_line;

// One level of a pass: how many of bus, device, function the pattern names,
// and whether the last of them is taken one higher (the slot record names
// the device or bus just above the port's).
struct Level {
    int number;
    int parts;
    bool last_plus_one;
};

// Pass 0 looks at the port's own function only, pass 1 along its whole path.
constexpr Level kPass0[] = {{3, 3, false}, {2, 2, false}, {1, 1, false}};
constexpr Level kPass1[] = {{6, 3, false}, {5, 3, true}, {4, 2, false}, {3, 2, true}, {2, 1, false}, {1, 1, true}};
constexpr size_t kPass0Tail = 8;
constexpr size_t kPass1Head = 100;

// Hexadecimal in lower case, as sysfs writes locations; the + 1 does not wrap.
void build_pattern(char (&pattern)[32], const Level &level, const smbios_slot_entry &slot) {
    unsigned values[3] = {slot.bus, slot.dev, slot.fun};
    if (level.last_plus_one) ++values[level.parts - 1];
    switch (level.parts) {
    case 3:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:%.2x.%.1x", values[0], values[1], values[2]);
        break;
    case 2:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:%.2x", values[0], values[1]);
        break;
    default:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:", values[0]);
        break;
    }
}

void count_device_id(smbios_slot_entry &slot, const eth_device_entry &port) {
    uint8_t known = slot.device_id_number < kMaxSlotDeviceIds ? slot.device_id_number : kMaxSlotDeviceIds;
    for (uint8_t k = 0; k < known; ++k) {
        if (slot.device_ids[k] == port.device_id) {
            if (slot.device_id_counts[k] < UINT8_MAX) ++slot.device_id_counts[k];
            return;
        }
    }
    // Room for four distinct IDs; a fifth is not recorded.
    if (known == kMaxSlotDeviceIds) return;
    slot.vendor_id = port.vendor_id;
    slot.device_ids[known] = port.device_id;
    slot.device_id_counts[known] = 1;
    slot.device_id_number = static_cast<uint8_t>(known + 1);
}

void record_match(eth_device_entry &port, smbios_slot_entry &slot, int pass, int level, const char *pattern,
                  std::string_view haystack) {
    if (slot.match_count < UINT8_MAX) ++slot.match_count;
    debug_line("%d %d match str:%s\n", pass, level, pattern);
    debug_line("%d %d match str_path:%.*s\n", pass, level, static_cast<int>(haystack.size()), haystack.data());
    count_device_id(slot, port);
    velm::text::copy_text(port.slot_name, slot.slot_name);
    debug_line("%s slot: %s\n", port.eth_name, port.slot_name);
    port.smbios_type = slot.type;
}

}  // namespace

int32_t match_port_to_slot(uint32_t index) {
    if (index >= kMaxPorts) return 0;
    eth_device_entry &port = velm_eth_device_mapping[index];
    uint32_t slots = velm_system_environment_info.eth_smbios_t9_t41_number;
    if (slots > kMaxSlots) slots = kMaxSlots;
    std::string_view path(port.device_path);

    int32_t is_rxm_z338 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        is_rxm_z338 = velm_is_RXM_Z338(index);
        // A USB interface sits in no slot, unless it is part of that module.
        if (is_rxm_z338 == 0 && port.is_usb[0] != '\0') return is_rxm_z338;

        std::string_view haystack =
            pass == 0 ? path.substr(path.size() > kPass0Tail ? path.size() - kPass0Tail : 0) : path.substr(0, kPass1Head);
        const Level *levels = pass == 0 ? kPass0 : kPass1;
        size_t level_count = pass == 0 ? std::size(kPass0) : std::size(kPass1);
        for (size_t l = 0; l < level_count; ++l) {
            for (uint32_t s = 0; s < slots; ++s) {
                char pattern[32];
                build_pattern(pattern, levels[l], velm_smbios_t9_t41_mapping[s]);
                if (haystack.find(pattern) == std::string_view::npos) continue;
                record_match(port, velm_smbios_t9_t41_mapping[s], pass, levels[l].number, pattern, haystack);
                return is_rxm_z338;
            }
        }
    }
    return is_rxm_z338;
}
