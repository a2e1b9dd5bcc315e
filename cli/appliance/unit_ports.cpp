/*
 * Joins the library's port table with the names velm computes for the ports into one
 * self-contained list, matching the two by index. The library must have scanned the machine first,
 * for the table is a global that the scan fills.
 */
#include "cli/appliance/unit_ports.h"

#include "naming/port_names.h"
#include "naming/port_place.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/field_text.h"

namespace velm::appliance {

std::vector<UnitPort> unit_ports() {
    naming::MachineNames names = naming::name_ports();
    uint32_t count = velm_system_environment_info.eth_device_number;
    if (count > kMaxPorts) count = kMaxPorts;
    std::vector<UnitPort> ports;
    for (uint32_t i = 0; i < count; ++i) {
        const eth_device_entry &entry = velm_eth_device_mapping[i];
        UnitPort port;
        port.eth_name = std::string(text::field_view(entry.eth_name));
        // The field is text, and a non-empty one marks a USB port, which gets no slot.
        bool usb = entry.is_usb[0] != '\0';
        if (!usb && shown_slot(entry) == SlotShown::named) port.slot = std::string(text::field_view(entry.slot_name));
        if (i < names.ports.size()) {
            const naming::PortNames &own = names.ports[i];
            port.panel = own.panel;
            port.slot_port = own.slot_port;
            port.alternatives = own.alternatives;
        }
        naming::PortPlace place = naming::port_place(entry);
        // With the interface name as last resort, a rename looks to -watch like one port removed
        // and another added.
        port.place = naming::port_pci_slot_name(place);
        if (port.place.empty()) port.place = naming::id_path(place);
        if (port.place.empty()) port.place = port.eth_name;
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace velm::appliance
