/*
 * Builds one UnitPort per entry of the scanned port table, in table order, pairing each entry with
 * its computed names by index.
 */
#include "cli/appliance/unit_ports.h"

#include "naming/port_names.h"
#include "naming/port_place.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/field_text.h"

namespace velm::appliance {

std::vector<UnitPort> unit_ports() {
    // The machine of the command's open.
    const Machine &machine = current_machine();
    naming::MachineNames names = naming::name_ports(machine.ports);
    std::vector<UnitPort> ports;
    for (uint32_t i = 0; i < machine.ports.size(); ++i) {
        const eth_device_entry &entry = machine.ports[i];
        UnitPort port;
        port.eth_name = std::string(text::field_view(entry.eth_name));
        bool usb = entry.is_usb;
        // For USB ports and slots not shown by name the field stays empty, which -watch prints as
        // "-" or null.
        if (!usb && shown_slot(entry) == SlotShown::named) port.slot = std::string(text::field_view(entry.slot_name));
        if (i < names.ports.size()) {
            const naming::PortNames &own = names.ports[i];
            port.panel = own.panel;
            port.slot_port = own.slot_port;
            port.alternatives = own.alternatives;
        }
        naming::PortPlace place = naming::port_place(entry);
        port.place = naming::port_pci_slot_name(place);
        if (port.place.empty()) port.place = naming::id_path(place);
        // With the name as place, -watch cannot follow a rename: eth0 becoming eth1 matches no old
        // place, so it prints eth1 added and eth0 removed, not renamed.
        if (port.place.empty()) port.place = port.eth_name;
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace velm::appliance
