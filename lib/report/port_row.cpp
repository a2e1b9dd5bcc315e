#include "report/port_report.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "discovery/virtual_ports.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/escape.h"
#include "text/fixed_text.h"

namespace {

// The texts of one row, column by column. Columns 2 to 4 carry their own
// trailing blanks; the rest are padded here.
struct RowTexts {
    std::string_view eth_name;
    std::string_view location;       // seven characters: "bb:dd.f" or "N/A    "
    std::string_view usb_mark;       // "(u)  " or five blanks
    std::string_view ids;            // "vvvv dddd " or "N/A  N/A  "
    std::string_view subsystem_ids;  // "vvvv dddd  " or "N/A  N/A   "
    std::string_view mac_address;
    std::string_view slot_name;
    std::string_view panel_name;
    std::string_view feature;
    std::string_view seg;
    std::string_view model;
};

// Appends `text` as printed, then blanks up to `width` bytes (printf's %-Ns).
void append_padded(std::string &line, std::string_view text, size_t width) {
    size_t before = line.size();
    velm::text::append_hex_escaped(line, text);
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
        std::string_view text;
        size_t width;
        std::string_view after;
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

constexpr std::string_view kNoLocation = "N/A    ";
constexpr std::string_view kUsbMark = "(u)  ";
constexpr std::string_view kNoUsbMark = "     ";
constexpr std::string_view kNoIds = "N/A  N/A  ";
constexpr std::string_view kNoSubsystemIds = "N/A  N/A   ";

// The IDs' column: "vvvv dddd" and the blanks `after` it.
std::string_view id_pair(velm::text::FixedText text, uint32_t vendor, uint32_t device, std::string_view after) {
    return text.hex(vendor, 4).add(" ").hex(device, 4).add(after).view();
}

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
    velm::text::FixedText(location).hex(port.bus, 2).add(":").hex(port.dev, 2).add(".").hex(port.fun, 1);
    char ids[32];
    char subsystem_ids[32];
    std::string_view ids_text = kNoIds;
    std::string_view subsystem_ids_text = kNoSubsystemIds;
    if (ids_read(port.vendor_id, port.device_id)) {
        ids_text = id_pair(velm::text::FixedText(ids), port.vendor_id, port.device_id, " ");
    }
    if (ids_read(port.subsystem_vendor_id, port.subsystem_device_id)) {
        subsystem_ids_text = id_pair(velm::text::FixedText(subsystem_ids), port.subsystem_vendor_id,
                                     port.subsystem_device_id, "  ");
    }

    bool mismatch = take_feature_mismatch(port);
    char feature[32];
    velm::text::FixedText(feature).add(port_feature_word(port)).add(mismatch ? "(!)" : "");

    char seg[8];
    if (!is_bypass_feature(port.feature)) {
        velm::text::copy_text(seg, "N/A");
    } else if (port.seg == kNoSegment) {
        velm::text::copy_text(seg, "(?)");
    } else {
        velm::text::FixedText(seg).decimal(port.seg);
    }

    SlotShown slot = shown_slot(port);
    std::string_view slot_name =
        slot == SlotShown::none ? "N/A" : slot == SlotShown::unmatched ? "(!!)" : std::string_view(port.slot_name);
    print_row(out, {port.eth_name, has_pci_location(port) ? std::string_view(location) : kNoLocation,
                    port.is_usb ? kUsbMark : kNoUsbMark, ids_text, subsystem_ids_text,
                    mac_address_shown(port.mac_address.c_str()), slot_name,
                    panel_name_shown(port) ? std::string_view(port.panel_name) : "N/A", feature, seg, port.model});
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
