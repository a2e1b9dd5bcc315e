#include "modules/legacy_identification.h"

#include "tables/name_index.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

constexpr uint32_t kIntelVendorId = 0x8086;

// What the slot's controllers show; which rule fits decides the name.
struct SlotShape {
    uint32_t first_device;
    uint32_t first_count;
    uint32_t second_count;
    bool has_second_device;
};

struct Candidate {
    const char *name;
    uint8_t feature;
};

// No rule fits. Storing it leaves the model empty, which the second pass reads as no legacy name.
constexpr Candidate kNone{"", 0};

Candidate legacy_candidate(const SlotShape &s) {
    const uint32_t n0 = s.first_count;
    const uint32_t n1 = s.second_count;
    switch (s.first_device) {
    case 0x10E6:
        return n0 == 2 || n0 == 4 ? Candidate{"QTEX-Z351", FEATURE_NA} : kNone;
    case 0x10C9:
        return n0 == 4 ? Candidate{"QTEX-Z352", FEATURE_L_BYPASS} : kNone;
    case 0x10FB:
        if (n0 == 2) return {"QTEX-Z353/RXM-Z322/Z323", 0};
        if (n0 == 4) return {"RXM-Z330", FEATURE_NA};
        return kNone;
    case 0x1572:
        if (n0 == 4) return {"RXM-Z321/Z331/Z333", 0};
        if (n0 == 2) return {"RXM-Z324/Z325", 0};
        return kNone;
    case 0x1583:
        return n0 == 2 ? Candidate{"RXM-Z332/Z334", 0} : kNone;
    case 0x1521:
    case 0x1522:
        // Hybrid modules carry both controllers.
        if (s.has_second_device) {
            if (n0 == 2 && n1 == 2) return {"RXM-Z305", FEATURE_L_BYPASS};
            if (n0 == 4 && n1 == 4) return {"RXM-Z315/Z318", 0};
            return kNone;
        }
        if (s.first_device == 0x1521) {
            if (n0 == 4) return {"RXM-Z301/Z309/Z310", 0};
            if (n0 == 2) return {"RXM-Z306", FEATURE_NA};
            if (n0 == 8) return {"RXM-Z313/Z316/Z317", 0};
            return kNone;
        }
        if (n0 == 4) return {"RXM-Z302/Z308", 0};
        if (n0 == 2) return {"RXM-Z307", FEATURE_NA};
        if (n0 == 8) return {"RXM-Z314/Z319", FEATURE_NA};
        return kNone;
    default:
        return kNone;
    }
}

}  // namespace

const char *velm_get_model_name_func_for_legacy(uint32_t vendor_id, const uint32_t *device_ids, const uint32_t *counts,
                                                uint8_t *feature) {
    if (feature != nullptr) *feature = 0;
    if (device_ids == nullptr || counts == nullptr) return "";
    velm::debug_line("id (0x%.8x)\n", (device_ids[0] & 0xFFFFu) << 16 | (vendor_id & 0xFFFFu));
    if (vendor_id != kIntelVendorId) {
        velm::debug_line("Unknown vendor_id (0x%.4x)\n", vendor_id);
        return "";
    }
    Candidate c = legacy_candidate({device_ids[0], counts[0], counts[1], device_ids[1] != 0});
    if (feature != nullptr) *feature = c.feature;
    return c.name;
}

int velm_handle_legacy_RXM(velm::Machine &machine) {
    for (smbios_slot_entry &slot : machine.slots) {
        if (slot.type == kSmbiosOnboardDevice || slot.slot_name[0] == '\0') continue;
        uint8_t feature = 0;
        velm::text::copy_text(slot.module_model,
                              velm_get_model_name_func_for_legacy(slot.vendor_id, slot.device_ids,
                                                                  slot.device_id_counts, &feature));
        slot.module_feature = feature;
        velm::debug_line("%s %s\n", slot.slot_name, slot.module_model);
    }
    const NameIndex<smbios_slot_entry> by_name(machine.slots, &smbios_slot_entry::slot_name);
    for (eth_device_entry &port : machine.ports) {
        // The first slot of the port's name that has a legacy name.
        for (uint32_t i : by_name.equal(port.slot_name)) {
            const smbios_slot_entry &slot = machine.slots[i];
            if (slot.slot_name[0] == '\0' || slot.module_model[0] == '\0') continue;
            // Only ports the catalogue could not name take the legacy result.
            if (port.model[0] == '\0') {
                velm::text::copy_text(port.model, slot.module_model);
                port.feature = slot.module_feature;
            }
            break;
        }
    }
    return 0;
}
