// velm -udev NAME: what velm knows of one interface as KEY=value lines for
// udev's IMPORT{program} (70-velm.rules), so that .link and .network files
// can match on Property=VELM_... Runs once per network device event.

#include <cstdio>
#include <string>

#include "discovery/virtual_ports.h"
#include "lifecycle/lifecycle.h"
#include "naming/port_names.h"
#include "naming/port_place.h"
#include "text/field_text.h"
#include "naming/udev_value.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"

namespace {

using velm::text::field_text;
using velm::naming::udev_property;

// What the final model names leave on a port whose module nobody knows.
constexpr const char *kNoModel = "ID not found";

// The index also addresses MachineNames::ports, which name_ports fills in table order.
int find_port(const velm::Machine &machine, const char *eth_name) {
    for (size_t i = 0; i < machine.ports.size(); ++i) {
        if (machine.ports[i].eth_name == eth_name) return static_cast<int>(i);
    }
    return -1;
}

bool is_virtual_interface(const velm::Machine &machine, const char *eth_name) {
    // With novlan set the search is skipped, and the caller reports such a name as not existing.
    if (machine.options.novlan) return false;
    bool found = false;
    for_each_virtual_interface(machine, eth_name, [&found](const char *, const char *) { found = true; });
    return found;
}

std::string properties(const velm::Machine &machine, const eth_device_entry &port,
                       const velm::naming::PortNames &names, const velm::naming::PortNames *physical_function) {
    std::string out;
    bool usb = port.is_usb;
    if (!names.panel.empty()) {
        out += udev_property("VELM_PANEL", names.panel);
        out += udev_property("VELM_PANEL_DEFAULT", names.default_panel ? "1" : "0");
    }
    // A USB port gets no slot lines, whatever its slot_name holds.
    if (!usb && shown_slot(port) == SlotShown::named) {
        out += udev_property("VELM_SLOT", field_text(port.slot_name));
        if (port.smbios_type == kSmbiosSystemSlot || port.smbios_type == kSmbiosOnboardDevice) {
            out += udev_property("VELM_SLOT_TYPE", std::to_string(port.smbios_type));
        }
    }
    std::string model = field_text(port.model);
    if (!model.empty() && model != kNoModel) out += udev_property("VELM_MODULE", model);
    // The mismatch bit is cleared before the comparisons, so a port with a flagged feature is
    // still recognised as a bypass port; port_feature_word gets the port with the bit in place.
    uint8_t code = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
    if (code != FEATURE_NONE) out += udev_property("VELM_FEATURE", port_feature_word(port));
    if (is_bypass_feature(code)) {
        // A bypass port in no segment gets no segment line, but still its control line.
        if (port.seg != kNoSegment) out += udev_property("VELM_BYPASS_SEGMENT", std::to_string(port.seg));
        out += udev_property("VELM_BYPASS_CONTROL", port.bypass_control == 1 ? "1" : "0");
    }
    // Not text from outside: "0000:02:00.0" is given as udev's PCI_SLOT_NAME gives it.
    std::string slot_name = velm::naming::port_pci_slot_name(velm::naming::port_place(port));
    if (!slot_name.empty()) out += "VELM_PCI_SLOT_NAME=" + slot_name + "\n";
    if (!names.proposed.empty()) out += udev_property("VELM_NAME", names.proposed);
    if (!names.alternatives.empty()) out += velm::naming::udev_list_property("VELM_ALTNAMES", names.alternatives);
    if (is_virtual_function(port)) {
        out += "VELM_VF=" + std::to_string(port.vf_index) + "\n";
        // The physical function's name may be empty, for instance after drop_shared_names took it;
        // the line is then left out.
        if (physical_function != nullptr && !physical_function->proposed.empty()) {
            out += udev_property("VELM_PF_NAME", physical_function->proposed);
        }
    }
    out += "VELM_NAMING_SCHEME=" + std::to_string(machine.options.naming_scheme) + "\n";
    return out;
}

}  // namespace

extern "C" velm_status velm_print_udev_properties(const char *eth_name) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    if (eth_name == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    const velm::Machine &machine = velm::current_machine();
    // An unknown scheme is refused before anything is named or printed.
    if (velm_naming_scheme_known(machine.options.naming_scheme) == 0) return VELM_ERR_PARAM_OUT_OF_BOUND;

    int index = find_port(machine, eth_name);
    // An interface that is not in the table but is known as a virtual one succeeds with no output;
    // any other name is an error.
    if (index < 0) return is_virtual_interface(machine, eth_name) ? VELM_OK : VELM_ERR_NIC_NOT_EXIST;

    const eth_device_entry &port = machine.ports[static_cast<size_t>(index)];
    if (!velm::naming::kernel_could_name(port.eth_name, "no properties")) return VELM_OK;
    // Names depend on the other ports through clashes and slot order, so the whole table is named
    // even for one interface.
    velm::naming::MachineNames names = velm::naming::name_ports(machine.ports);
    // The replacement message goes first, because drop_shared_names may clear the name it quotes.
    // The references below are taken after both calls, so they show the final names.
    velm::naming::say_panel_names_replaced(names, index);
    velm::naming::drop_shared_names(names, index);
    const velm::naming::PortNames &port_names = names.ports[static_cast<size_t>(index)];
    const velm::naming::PortNames *pf =
        port_names.physical_function >= 0 ? &names.ports[static_cast<size_t>(port_names.physical_function)] : nullptr;
    std::string out = properties(machine, port, port_names, pf);
    // udev reads this: a cut list must not pass for the port's properties.
    bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    // fwrite may just fill the buffer, and a full disk or closed pipe can first show up at this
    // flush, so both results count.
    if (std::fflush(stdout) != 0) written = false;
    return written ? VELM_OK : VELM_ERR_CLOSE_FILE;
}
