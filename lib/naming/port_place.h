#pragma once

// Where a port of the table sits, as udev and systemd name it: the PCI
// function's slot name (PCI_SLOT_NAME) and udev's ID_PATH, read from the
// port's device directory.

#include <string>

#include "tables/tables.h"

namespace velm::naming {

enum class PortDevice {
    pci_function,   // the interface's device is a PCI function
    usb_interface,  // a USB interface below a PCI host controller
    pci_child,      // a paravirtual device (virtio's "virtioN") below its PCI function
    other,          // anything else: a platform device...
};

struct PortPlace {
    PortDevice device = PortDevice::other;
    // "0000:02:00.0": the PCI function the port is on (for a USB adapter,
    // its host controller); empty when the path names none.
    std::string pci_slot_name;
    // "2-1.4:1.0": the USB interface's directory, for a USB adapter.
    std::string usb_interface;
    // The port is a USB adapter (the table's is_usb).
    bool usb = false;
};

PortPlace port_place(const eth_device_entry &port);

// The PCI_SLOT_NAME of the port's own PCI function: empty for a USB
// adapter, whose function is its host controller, and where there is none.
std::string port_pci_slot_name(const PortPlace &place);

// udev's ID_PATH of the interface: "pci-0000:02:00.0", or for a USB adapter
// "pci-0000:00:14.0-usb-0:1.4:1.0" (the bus number given as 0, as udev
// does); a paravirtual device's is its function's. Empty for any other device.
std::string id_path(const PortPlace &place);

}  // namespace velm::naming
