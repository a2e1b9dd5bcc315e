// The rows of velm -metrics: the only place the exposition reads the
// library's tables.

#include <cstring>
#include <string>
#include <string_view>

#include "discovery/virtual_ports.h"
#include "lifecycle/lifecycle.h"
#include "naming/port_place.h"
#include "report/metrics.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/field_text.h"

namespace velm::report {

namespace {

MetricsPort port_row(const eth_device_entry &port) {
    MetricsPort row;
    row.device = std::string(velm::text::field_view(port.eth_name));
    row.pci_slot_name = velm::naming::port_pci_slot_name(velm::naming::port_place(port));

    // A USB adapter sits in no slot (its stored "N/A" is the terminal's text).
    bool usb = port.is_usb;
    if (!usb && shown_slot(port) == SlotShown::named) {
        row.slot = std::string(velm::text::field_view(port.slot_name));
        if (port.smbios_type == kSmbiosSystemSlot || port.smbios_type == kSmbiosOnboardDevice) {
            row.slot_type = std::to_string(port.smbios_type);
        }
    }
    if (!usb && panel_name_shown(port)) row.panel = std::string(velm::text::field_view(port.panel_name));
    row.module = std::string(velm::text::field_view(port.model));
    row.feature = port_feature_word(port);
    // The mismatch mark is left for the reports that show it.
    uint8_t code = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
    if (is_bypass_feature(code) && port.seg != kNoSegment) row.bypass_segment = std::to_string(port.seg);
    return row;
}

}  // namespace

MetricsRows metrics_rows(const velm::Machine &machine, const velm::audit::Findings &findings) {
    MetricsRows rows;
    rows.ports.reserve(machine.ports.size());
    for (const eth_device_entry &port : machine.ports) rows.ports.push_back(port_row(port));
    rows.physical_ports = static_cast<uint32_t>(machine.ports.size());
    // Counted whatever -novlan says: it narrows what reports list, and a
    // count of none would be false.
    for_each_virtual_interface(machine, nullptr, [&rows](const char *, const char *) { ++rows.virtual_ports; });
    rows.errors = findings.count(velm::audit::Severity::error);
    rows.warnings = findings.count(velm::audit::Severity::warning);
    rows.infos = findings.count(velm::audit::Severity::info);
    return rows;
}

}  // namespace velm::report
