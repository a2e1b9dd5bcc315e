#include "modules/final_model_names.h"

#include <cstring>
#include <optional>
#include <string>

#include "tables/name_index.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

constexpr size_t kFamilyPrefix = 4;  // "RXM-", "QTEX", "HBCX"

// "RXM-Z313", "RXM-Z316" give "RXM-Z313/Z316": a further name drops the
// four characters of family it shares with the name before it, so
// "QTEX-Z353", "RXM-Z322", "RXM-Z323" read "QTEX-Z353/RXM-Z322/Z323", the
// form the legacy candidate lists have.
void join_listed_models(eth_device_entry &port) {
    std::string joined = port.listed_models[0];
    for (int k = 1; k < port.listed_model_number && k < kMaxListedModels; ++k) {
        const char *previous = port.listed_models[k - 1].c_str();
        const char *name = port.listed_models[k].c_str();
        bool same_family = std::strlen(name) >= kFamilyPrefix && std::strncmp(name, previous, kFamilyPrefix) == 0;
        joined += '/';
        joined += same_family ? name + kFamilyPrefix : name;
    }
    velm::text::copy_text(port.model, joined);  // cut to the field when three long names do not fit
}

}  // namespace

int velm_assign_final_model_name(velm::Machine &machine) {
    for (eth_device_entry &port : machine.ports) {
        if (port.model[0] != '\0') {
            if (port.listed_model_number > 0) join_listed_models(port);
            continue;
        }
        velm::text::copy_text(port.model, port.smbios_type == kSmbiosOnboardDevice ? "Onboard" : "ID not found");
        if (port.is_usb) {
            velm::text::copy_text(port.slot_name, "N/A");
            velm::text::copy_text(port.panel_name, "N/A");
            velm::text::copy_text(port.model, "ID not found");
        }
    }
    // Each named slot takes the model of the first port in its slot.
    const NameIndex<eth_device_entry> by_slot(machine.ports, &eth_device_entry::slot_name);
    for (smbios_slot_entry &slot : machine.slots) {
        if (slot.slot_name[0] == '\0') continue;
        std::optional<uint32_t> first = by_slot.first_equal(slot.slot_name);
        if (first) slot.module_model = machine.ports[*first].model;
    }
    return 0;
}
