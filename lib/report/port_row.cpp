#include "report/port_report.h"

#include <cstdio>
#include <string>

#include "discovery/virtual_ports.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/escape.h"

namespace {

// The texts of one row, column by column. Columns 2 to 4 carry their own
// trailing blanks; the rest are padded here.
struct RowTexts {
    const char *eth_name;
    const char *location;       // seven characters: "bb:dd.f" or "N/A    "
    const char *usb_mark;       // "(u)  " or five blanks
    const char *ids;            // "vvvv dddd " or "N/A  N/A  "
    const char *subsystem_ids;  // "vvvv dddd  " or "N/A  N/A   "
    const char *mac_address;
    const char *slot_name;
    const char *panel_name;
    const char *feature;
    const char *seg;
    const char *model;
};

// Appends `text` as printed, then blanks up to `width` bytes (printf's %-Ns).
void append_padded(std::string &line, const char *text, size_t width) {
    size_t before = line.size();
    line += velm::text::hex_escape(text);
    size_t printed = line.size() - before;
    if (printed < width) line.append(width - printed, ' ');
}

// The one row layout of every report, columns in order: name, location and
// USB mark, IDs, subsystem IDs, MAC address, slot, panel name, feature,
// segment, model. One call per row; a report may hold thousands, so the row
// is put together here rather than by printf, which pads byte by byte.
// Names come from outside and are escaped; the widths count them as printed.
void print_row(FILE *out, const RowTexts &row) {
    // Each column's text, the width it is padded to (0: as it is) and what follows it.
    const struct {
        const char *text;
        size_t width;
        const char *after;
    } columns[] = {
        {row.eth_name, 15, " "},   {row.location, 0, ""},        {row.usb_mark, 0, ""},
        {row.ids, 0, ""},          {row.subsystem_ids, 0, ""},   {row.mac_address, 17, "  "},
        {row.slot_name, 25, " "},  {row.panel_name, 28, " "},    {row.feature, 15, " "},
        {row.seg, 3, " "},         {row.model, 0, " \n"},
    };
    std::string line;
    line.reserve(192);
    for (const auto &column : columns) {
        append_padded(line, column.text, column.width);
        line += column.after;
    }
    std::fwrite(line.data(), 1, line.size(), out);
}

constexpr const char *kNoLocation = "N/A    ";
constexpr const char *kUsbMark = "(u)  ";
constexpr const char *kNoUsbMark = "     ";
constexpr const char *kNoIds = "N/A  N/A  ";
constexpr const char *kNoSubsystemIds = "N/A  N/A   ";

}  // namespace

void print_report_header(FILE *out) {
    std::fprintf(out, "%-15s ", "eth name");
    std::fprintf(out, "%-11s ", "bus:dev.fun");
    std::fprintf(out, "%-9s ", "vid  did");
    std::fprintf(out, "%-9s  ", "svid sdid");
    std::fprintf(out, "%-17s  ", "mac address");
    std::fprintf(out, "%-25s ", "slot name");
    std::fprintf(out, "%-28s ", "panel name");
    std::fprintf(out, "%-15s ", "feature");
    std::fprintf(out, "%-3s ", "seg");
    std::fprintf(out, "%-10s ", "model");
    std::fprintf(out, "\n");
}

void print_port_row(FILE *out, eth_device_entry &port) {

    char location[16];
    velm::text::format_text(location, sizeof location, "%.2x:%.2x.%.1x", port.bus, port.dev, port.fun);
    char ids[32];
    if (ids_read(port.vendor_id, port.device_id)) {
        velm::text::format_text(ids, sizeof ids, "%.4x %.4x ", port.vendor_id, port.device_id);
    } else {
        velm::text::copy_text(ids, kNoIds);
    }
    char subsystem_ids[32];
    if (ids_read(port.subsystem_vendor_id, port.subsystem_device_id)) {
        velm::text::format_text(subsystem_ids, sizeof subsystem_ids, "%.4x %.4x  ", port.subsystem_vendor_id,
                                port.subsystem_device_id);
    } else {
        velm::text::copy_text(subsystem_ids, kNoSubsystemIds);
    }

    bool mismatch = take_feature_mismatch(port);
    char feature[32];
    velm::text::format_text(feature, sizeof feature, "%s%s", port_feature_word(port), mismatch ? "(!)" : "");

    char seg[8];
    if (!is_bypass_feature(port.feature)) {
        velm::text::copy_text(seg, "N/A");
    } else if (port.seg == kNoSegment) {
        velm::text::copy_text(seg, "(?)");
    } else {
        velm::text::format_text(seg, sizeof seg, "%d", port.seg);
    }

    SlotShown slot = shown_slot(port);
    const char *slot_name =
        slot == SlotShown::none ? "N/A" : slot == SlotShown::unmatched ? "(!!)" : port.slot_name.c_str();
    print_row(out, {port.eth_name.c_str(), has_pci_location(port) ? location : kNoLocation,
                    port.is_usb ? kUsbMark : kNoUsbMark, ids, subsystem_ids,
                    mac_address_shown(port.mac_address.c_str()), slot_name,
                    panel_name_shown(port) ? port.panel_name.c_str() : "N/A", feature, seg, port.model.c_str()});
}

void print_result_one(eth_device_entry &port) { print_port_row(stdout, port); }

void print_result_vlan_one(const char *eth_name, const char *mac_address, FILE *out) {
    if (out == nullptr) out = stdout;
    print_row(out, {eth_name, kNoLocation, kNoUsbMark, kNoIds, kNoSubsystemIds, mac_address_shown(mac_address), "N/A", "N/A", "unknown", "N/A",
                    "ID not found"});
}

velm_status get_all_virtual_eth_devices_info(const velm::Machine &machine, const char *eth_name_filter, FILE *out,
                                             uint32_t *rows) {
    for_each_virtual_interface(machine, eth_name_filter, [out, rows](const char *eth_name, const char *mac_address) {
        print_result_vlan_one(eth_name, mac_address, out);
        if (rows != nullptr) ++*rows;
    });
    return VELM_OK;
}
