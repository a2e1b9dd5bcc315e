/*
 * Works out a port's place from the text of its device path alone. port_place takes the last
 * component and the PCI function nearest the end; how the two relate decides the kind of device.
 * id_path and port_pci_slot_name then format that result, and a path without a PCI function of
 * domain 0 gives empty strings.
 */
#include "naming/port_place.h"

#include <cstring>
#include <string_view>

#include "text/field_text.h"

namespace velm::naming {

namespace {

// PCI functions of domain 0, the only domain the scan recognises.
constexpr std::string_view kPciDomain0 = "0000:";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "0000:bb:dd.f", as the kernel names a PCI function of domain 0.
bool is_pci_slot_name(std::string_view name) {
    // The length is tested first, which makes the fixed positions valid to read. Hex digits must
    // be lower case, as in "0000:5e:00.3".
    return name.size() == 12 && name.starts_with(kPciDomain0) && is_hex(name[5]) && is_hex(name[6]) &&
           name[7] == ':' && is_hex(name[8]) && is_hex(name[9]) && name[10] == '.' && name[11] >= '0' &&
           name[11] <= '7';
}

bool is_usb_interface_name(std::string_view name) {
    size_t dash = name.find('-');
    size_t colon = name.find(':');
    return dash != std::string_view::npos && colon != std::string_view::npos && dash < colon;
}

}  // namespace

PortPlace port_place(const eth_device_entry &port) {
    PortPlace place;
    place.usb = port.is_usb;
    std::string_view path = velm::text::field_view(port.device_path);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);

    // The last PCI function along the path.
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t at = rest.rfind('/');
        std::string_view component = at == std::string_view::npos ? rest : rest.substr(at + 1);
        // The nearest component with the domain prefix ends the search even when it is not a full
        // function name; pci_slot_name then stays empty.
        if (component.starts_with(kPciDomain0)) {
            if (is_pci_slot_name(component)) place.pci_slot_name = std::string(component);
            break;
        }
        if (at == std::string_view::npos) break;
        rest = rest.substr(0, at);
    }
    if (place.pci_slot_name.empty()) return place;
    // A non-USB port below the function counts as its child at any depth. A USB port with an
    // unrecognised last component stays other but keeps pci_slot_name.
    if (last == place.pci_slot_name) {
        place.device = PortDevice::pci_function;
    } else if (place.usb && is_usb_interface_name(last)) {
        place.device = PortDevice::usb_interface;
        place.usb_interface = std::string(last);
    } else if (!place.usb) {
        place.device = PortDevice::pci_child;
    }
    return place;
}

std::string port_pci_slot_name(const PortPlace &place) { return place.usb ? std::string() : place.pci_slot_name; }

std::string id_path(const PortPlace &place) {
    switch (place.device) {
    // udev's path_id passes over a paravirtual device to its function.
    case PortDevice::pci_function:
    case PortDevice::pci_child: return "pci-" + place.pci_slot_name;
    case PortDevice::usb_interface:
        return "pci-" + place.pci_slot_name + "-usb-0:" + place.usb_interface.substr(place.usb_interface.find('-') + 1);
    case PortDevice::other: break;
    }
    return {};
}

}  // namespace velm::naming
