// velm -json: what the port report, the virtual interfaces and -sysinfo
// show, as one JSON document for scripts. Values are typed: numbers as
// numbers, what the terminal shows as "N/A" (or leaves blank) as null, the
// marks as booleans.

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "discovery/virtual_ports.h"
#include "lifecycle/lifecycle.h"
#include "platform/panel_names.h"
#include "report/port_fields.h"
#include "report/system_info.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using Json = nlohmann::ordered_json;  // keys stay in the documented order

// A text field of the tables, up to its terminator or the end of its buffer.
template <size_t N>
std::string text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// An empty text is an absent value.
template <size_t N>
Json text_or_null(const char (&field)[N]) {
    if (field[0] == '\0') return nullptr;
    return text(field);
}

Json version(uint8_t major, uint8_t minor) {
    Json j;
    j["major"] = major;
    j["minor"] = minor;
    return j;
}

void put_ids(Json &j, const char *first_key, uint32_t first, const char *second_key, uint32_t second) {
    bool read = ids_read(first, second);
    j[first_key] = read ? Json(first) : Json(nullptr);
    j[second_key] = read ? Json(second) : Json(nullptr);
}

Json port_object(eth_device_entry &port) {
    Json j;
    j["eth_name"] = text(port.eth_name);

    bool located = has_pci_location(port);
    if (located) {
        char address[16];
        velm::text::format_text(address, sizeof address, "%.2x:%.2x.%.1x", port.bus, port.dev, port.fun);
        j["pci_address"] = address;
        j["bus"] = port.bus;
        j["device"] = port.dev;
        j["function"] = port.fun;
    } else {
        j["pci_address"] = nullptr;
        j["bus"] = nullptr;
        j["device"] = nullptr;
        j["function"] = nullptr;
    }
    bool usb = port.is_usb[0] != '\0';
    j["usb"] = usb;
    put_ids(j, "vendor_id", port.vendor_id, "device_id", port.device_id);
    put_ids(j, "subsystem_vendor_id", port.subsystem_vendor_id, "subsystem_device_id", port.subsystem_device_id);
    j["mac_address"] = text_or_null(port.mac_address);

    // A USB adapter sits in no slot; the "N/A" it stores as slot and panel
    // name is the terminal's text for that.
    SlotShown slot = usb ? SlotShown::none : shown_slot(port);
    bool typed = port.smbios_type == kSmbiosSystemSlot || port.smbios_type == kSmbiosOnboardDevice;
    j["slot_name"] = slot == SlotShown::named ? Json(text(port.slot_name)) : Json(nullptr);
    j["slot_type"] = slot == SlotShown::named && typed ? Json(port.smbios_type) : Json(nullptr);
    j["no_slot"] = slot == SlotShown::unmatched;

    std::string panel = text(port.panel_name);
    bool panel_shown = !usb && panel_name_shown(port);
    size_t mark = std::strlen(kDefaultPanelMark);
    bool default_name =
        panel_shown && panel.size() >= mark && panel.compare(panel.size() - mark, mark, kDefaultPanelMark) == 0;
    if (default_name) panel.resize(panel.size() - mark);
    j["panel_name"] = panel_shown ? Json(panel) : Json(nullptr);
    j["default_panel_name"] = default_name;

    // Read and cleared as a report row does, so the mark shows once per open library.
    bool mismatch = take_feature_mismatch(port);
    j["feature"] = port_feature_word(port);
    j["feature_code"] = port.feature;
    j["feature_mismatch"] = mismatch;
    bool bypass = is_bypass_feature(port.feature);
    j["seg"] = bypass && port.seg != kNoSegment ? Json(port.seg) : Json(nullptr);
    j["no_segment"] = bypass && port.seg == kNoSegment;
    j["model"] = text_or_null(port.model);
    return j;
}

Json virtual_interfaces() {
    if (g_novlan != 0) return nullptr;
    Json list = Json::array();
    for_each_virtual_interface(nullptr, [&list](const char *eth_name, const char *mac_address) {
        Json j;
        j["eth_name"] = eth_name;
        j["mac_address"] = mac_address[0] != '\0' ? Json(mac_address) : Json(nullptr);
        list.push_back(std::move(j));
    });
    return list;
}

Json system_info(uint32_t ports) {
    const system_environment_info &info = velm_system_environment_info;
    Json j;
    j["onboard_count"] = info.onboard_number;
    j["slot_count"] = info.slot_number;
    Json onboard = Json::array();
    for (uint32_t i = 0; i < ports; ++i) {
        const eth_device_entry &port = velm_eth_device_mapping[i];
        if (!is_listed_onboard_port(port)) continue;
        Json device;
        device["slot_name"] = text(port.slot_name);
        device["eth_name"] = text(port.eth_name);
        device["model"] = text_or_null(port.model);
        onboard.push_back(std::move(device));
    }
    j["onboard"] = std::move(onboard);
    Json slots = Json::array();
    uint32_t count = info.eth_smbios_t9_t41_number < kMaxSlots ? info.eth_smbios_t9_t41_number : kMaxSlots;
    for (uint32_t i = 0; i < count; ++i) {
        const smbios_slot_entry &record = velm_smbios_t9_t41_mapping[i];
        if (!is_listed_system_slot(record)) continue;
        Json slot;
        slot["slot_name"] = text(record.slot_name);
        slot["module_model"] = text_or_null(record.module_model);
        slots.push_back(std::move(slot));
    }
    j["slots"] = std::move(slots);
    return j;
}

}  // namespace

extern "C" velm_status velm_print_json_report(uint8_t command_major, uint8_t command_minor) {
    velm_status rc = INIT_CHECK();
    if (rc != VELM_OK) return rc;
    Debugout_smbios_array();

    uint8_t library_major = 0;
    uint8_t library_minor = 0;
    velm_get_lib_version(&library_major, &library_minor);
    Json doc;
    doc["version"]["libvelm"] = version(library_major, library_minor);
    doc["version"]["velm"] = version(command_major, command_minor);

    uint32_t ports = velm_system_environment_info.eth_device_number;
    if (ports > kMaxPorts) ports = kMaxPorts;
    Json list = Json::array();
    for (uint32_t i = 0; i < ports; ++i) list.push_back(port_object(velm_eth_device_mapping[i]));
    doc["ports"] = std::move(list);
    doc["virtual_interfaces"] = virtual_interfaces();
    doc["system_info"] = system_info(ports);

    // Names come from firmware and files and may hold any byte: what is not
    // UTF-8 becomes U+FFFD rather than an error.
    std::string out = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    out += '\n';
    // A script reads this: a document cut short must not pass for success.
    bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    if (std::fflush(stdout) != 0) written = false;
    return written ? VELM_OK : VELM_ERR_CLOSE_FILE;
}
