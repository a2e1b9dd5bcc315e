#pragma once

// The rules for the names velm gives interfaces, as plain functions over
// text: what may be an interface name or an alternative name, and how a
// port's slot-and-port name is built. -udev, -link and -ipbatch name ports
// by them; an audit of a configuration can apply them to names alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::naming {

// The naming scheme of the rules below. Ports renamed at boot break firewall
// rules and .network files, so the names a scheme gives never change: a
// change to any rule here (or in port_names) that changes a name is a new
// scheme, and the rules of the earlier ones stay selectable.
//   1: the rules as described in this file and in port_names.h.
inline constexpr int kCurrentNamingScheme = 1;

inline constexpr size_t kMaxInterfaceName = 15;     // the kernel's IFNAMSIZ, less the terminator
inline constexpr size_t kMaxAlternativeName = 127;  // ALTIFNAMSIZ, less the terminator

// Null when `name` can name an interface; otherwise the rule it breaks, as
// the end of a sentence ("it contains whitespace"). Beyond the kernel's own
// rules (at most 15 bytes; no whitespace, "/" or ":"), velm refuses what
// systemd refuses (bytes outside printable ASCII, "%", all digits, ".",
// "..", "all", "default"), names of the kernel's eth<N> form, which race the
// kernel's own names at boot, and the bytes \ # " ', which a .link file or
// ip -batch would read as something else than part of the name.
const char *interface_name_problem(std::string_view name);

// Null when the kernel could have named an interface `name`; otherwise the
// rule it breaks, as above. The kernel's rules only (not empty, at most 15
// bytes, not "." or "..", no "/", ":" or whitespace, the kernel's 0xA0
// included): a name that breaks them came from no kernel but from a tree
// someone wrote, and could split a line of ip -batch or a message.
const char *kernel_name_problem(std::string_view name);

// The same for an alternative name: at most 127 bytes, and "all" and
// "default" allowed.
const char *alternative_name_problem(std::string_view name);

// A slot designation as part of a name: its ASCII letters in lower case and
// its digits, in order; every other byte left out ("Slot 1" gives "slot1").
std::string designation_part(std::string_view designation);

// The name of the port with `number` in a module's slot: "slot1p2". The
// number is written in lower-case hexadecimal, as the default panel names
// count ("slot1pa" for the tenth port).
std::string slot_port_name(std::string_view designation, unsigned number);

// The name of the one port of an onboard-device record: "LAN3" gives "lan3".
std::string onboard_port_name(std::string_view designation);

// The name of a USB adapter from its USB interface's directory name,
// BUS-PORT[.PORT...]:CONFIGURATION.INTERFACE: "2-1.4:1.0" gives "usbp1p4"
// (the bus number left out: it depends on the order in which the host
// controllers came up), and an interface other than 0 adds "i" and its
// number. Empty when the text is not of that form.
std::string usb_port_name(std::string_view usb_interface);

// The name by PCI location, for a port whose slot gives no usable or no
// unique name: "p<bus>s<device>f<function>" in decimal ("p94s0f3" for
// 5e:00.3); "u<port>" for each USB port on the way to an adapter
// (`usb_interface` as above, empty for a PCI port); "d<n>" for the n-th
// (from 0) of several interfaces on one PCI function (`shared_index`, -1
// when the function has one).
std::string location_name(uint8_t bus, uint8_t dev, uint8_t fun, std::string_view usb_interface, int shared_index);

}  // namespace velm::naming
