// The slot records against the machine: whether the PCI function a record
// names exists, what the kernel made of the onboard-device records, and
// whether a slot holds a PCIe switch the configuration does not describe.

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "audit/pci_functions.h"
#include "smbios/slot_record.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/escape.h"

namespace velm::audit {

namespace {

using velm::smbios::kDeviceEnabled;
using velm::smbios::kDeviceInstanceAt;
using velm::smbios::kDeviceTypeAt;
using velm::smbios::kSlotUsageAt;
using velm::smbios::kSlotUsageAvailable;
using velm::smbios::record_byte;

// A PCI device has at most eight functions, 0 to 7.
constexpr uint8_t kMaxFunction = 7;

// The enabled bit belongs to the onboard-device layout, so callers first make sure that the entry
// is a type 41 record from SMBIOS.
bool enabled_device(const smbios_slot_entry &slot) { return (record_byte(slot, kDeviceTypeAt) & kDeviceEnabled) != 0; }

// Adds at most one finding. With the record at 0000:00:1c.2 and only 0000:00:1c.0 present, the
// exact lookup fails, the loop finds function 0 and "other-function" is reported. "no-function" is
// left for a device without any function in the listing.
void check_function(Findings &findings, uint32_t i, const smbios_slot_entry &slot, const PciFunctions &functions) {
    std::string name = function_name(slot.segment, slot.bus, slot.dev, slot.fun);
    if (functions.exists(name)) return;
    for (uint8_t fun = 0; fun <= kMaxFunction; ++fun) {
        std::string sibling = function_name(slot.segment, slot.bus, slot.dev, fun);
        // The record's own function was looked up above, so it is skipped. The lowest-numbered
        // sibling found is the one suggested, and the return below keeps the others from being
        // reported.
        if (fun == slot.fun || !functions.exists(sibling)) continue;
        add_about_slot(
            findings, i, Severity::warning, "other-function",
            "no PCI function " + name + ", but " + sibling +
                " of the same device exists: ports there are placed in it by device only",
            "the record should name " + sibling + "; correct the firmware, or use a slot override file (-smbios_cfg)");
        return;
    }
    // An empty slot, or a device switched off, may well have no function.
    bool from_smbios = slot_source(slot) == SlotSource::smbios;
    // The usage byte and the device type byte belong to different record layouts, so each is read
    // after the origin and the record type have been tested.
    bool empty_slot =
        from_smbios && slot.type == kSmbiosSystemSlot && record_byte(slot, kSlotUsageAt) == kSlotUsageAvailable;
    bool disabled = from_smbios && slot.type == kSmbiosOnboardDevice && !enabled_device(slot);
    std::string message = "no PCI function " + name + " on this machine";
    if (empty_slot) message += "; the record says the slot is empty";
    if (disabled) message += "; the record says the device is disabled";
    // Either excuse lowers the finding to information and changes the advice with it; the two
    // conditions here must stay the same.
    add_about_slot(findings, i, empty_slot || disabled ? Severity::info : Severity::warning, "no-function", message,
                   empty_slot || disabled
                       ? "nothing to do while it is so"
                       : "correct the record's bus address, or give it in a slot override file (-smbios_cfg)");
}

// The kernel exports an enabled onboard-device record as the label and
// index files of the function it names, unless ACPI names the device.
void check_kernel_label(Findings &findings, uint32_t i, const smbios_slot_entry &slot,
                        const PciFunctions &functions) {
    bool exported =
        slot_source(slot) == SlotSource::smbios && slot.type == kSmbiosOnboardDevice && enabled_device(slot);
    if (!exported) return;
    std::string name = function_name(slot.segment, slot.bus, slot.dev, slot.fun);
    if (!functions.exists(name)) return;
    std::string_view designation = velm::smbios::record_designation(slot);
    // What the kernel shows that the record does not say.
    std::vector<std::string> shown;
    std::optional<std::string> label = functions.file(name, "label");
    if (!label) {
        shown.push_back("no label");
    } else if (*label != designation && *label != record_name(slot)) {
        shown.push_back("the label " + quoted(*label));
    }
    std::optional<std::string> index = functions.file(name, "index");
    unsigned instance = record_byte(slot, kDeviceInstanceAt);
    if (!index) {
        shown.push_back("no index");
    } else if (index->empty() || index->find_first_not_of("0123456789") != std::string::npos ||
               std::strtoul(index->c_str(), nullptr, 10) != instance) {
        shown.push_back("the index " + quoted(*index) + " (the record's instance is " + std::to_string(instance) + ")");
    }
    if (shown.empty()) return;
    std::string message = "the kernel shows " + shown.front();
    if (shown.size() > 1) message += " and " + shown.back();
    message += " for " + name;
    add_about_slot(
        findings, i, Severity::warning, "kernel-label", message,
        "udev names onboard ports from these files (eno<index>, ID_NET_LABEL_ONBOARD); the kernel takes them from "
        "this record or from ACPI, so check that both describe the device alike");
}

// The components of a device path after "/NAME/", the port's own function last.
std::vector<std::string_view> components_below(std::string_view path, const std::string &name) {
    // The slashes on both sides make the name match a whole path component. For slot 0000:00:1c.0
    // and a path ending in "/0000:00:1c.0/0000:02:00.0/0000:03:01.0/0000:04:00.0" the result is
    // the last three components. A path that ends at NAME gives an empty list. The returned views
    // refer to the path's text and must not outlive it.
    std::vector<std::string_view> parts;
    std::string marker = "/" + name + "/";
    size_t at = path.find(marker);
    if (at == std::string_view::npos) return parts;
    std::string_view rest = path.substr(at + marker.size());
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        // A slash at position 0 means a doubled slash; the empty component is dropped and the scan
        // goes on behind it.
        if (slash != 0) parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

// "ssss:bb:dd.f": bus and device, or false.
bool parse_function(std::string_view name, unsigned &bus, unsigned &dev) {
    size_t colon = name.find(':');
    // Positions count from the first colon, so the segment may have any length. In "0000:04:01.0"
    // the colon is at 4, the size is 12, the second colon is at 7 and the dot at 10. The size test
    // comes first and keeps the two index reads inside the text.
    bool shaped =
        colon != std::string_view::npos && name.size() == colon + 8 && name[colon + 3] == ':' && name[colon + 6] == '.';
    if (!shaped) return false;
    std::string digits(name.substr(colon + 1));
    bus = static_cast<unsigned>(std::strtoul(digits.substr(0, 2).c_str(), nullptr, 16));
    dev = static_cast<unsigned>(std::strtoul(digits.substr(3, 2).c_str(), nullptr, 16));
    return true;
}

// The entry to add for a switch below the slot, when the switch sits as the
// configuration can describe it: the slot's device directly below the PCI
// root, the switch's upstream port below that, and its downstream ports on
// the bus after the upstream port's. Empty otherwise.
std::string switch_entry(const smbios_slot_entry &slot, const std::string &name, std::string_view any_path,
                         std::string_view upstream, const std::set<std::string_view> &downstream) {
    // The slot's function must stand directly below root bus 0 of segment 0; deeper in the tree,
    // the empty result makes check_switch fall back to its general advice.
    if (slot.segment != 0 || any_path.find("/pci0000:00/" + name + "/") == std::string_view::npos) return "";
    unsigned up_bus = 0, up_dev = 0;
    if (!parse_function(upstream, up_bus, up_dev)) return "";
    // The start values are the wrong way round on purpose, so that the first port sets both ends.
    // The caller passes at least two downstream ports, so the range is filled in whenever the loop
    // completes.
    unsigned first = 0xFF, last = 0;
    for (std::string_view port : downstream) {
        unsigned bus = 0, dev = 0;
        // One port on a bus other than the one after the upstream port's rules the whole
        // suggestion out.
        if (!parse_function(port, bus, dev) || bus != up_bus + 1) return "";
        first = std::min(first, dev);
        last = std::max(last, dev);
    }
    // The group goes by the name held from before a rename if there is one, while the value below
    // uses the current name. With the upstream port at 0000:02:00.0 and downstream ports
    // 0000:03:01.0 and 0000:03:04.0, the range is "1-4", in hexadecimal without a prefix.
    std::string group = slot.source_slot_name[0] != '\0' ? slot.source_slot_name : slot.slot_name;
    char range[16];
    velm::text::format_text(range, sizeof range, "%x-%x", first, last);
    return "add to the configuration file SLOT_NAME=" + quoted(group) +
           " with PCIe_SW_DEV/RXM_SLOT=" + quoted(std::string(range) + "/" + slot.slot_name) +
           ", and name the new slots as you need";
}

// The physical ports placed in a system slot, by the slot's name, each
// slot's in table order: found once for the checks of every slot.
using SlotPorts = std::unordered_map<std::string_view, std::vector<uint32_t>>;

SlotPorts ports_by_system_slot(const Machine &machine) {
    SlotPorts ports;
    for (uint32_t p = 0, count = port_count(machine); p < count; ++p) {
        const eth_device_entry &port = machine.ports[p];
        if (port.smbios_type == kSmbiosSystemSlot) ports[port.slot_name].push_back(p);
    }
    return ports;
}

void check_switch(const Machine &machine, Findings &findings, uint32_t i, const smbios_slot_entry &slot,
                  const SlotPorts &slot_ports) {
    if (slot.type != kSmbiosSystemSlot || slot.slot_name[0] == '\0' || slot.match_count < 2) return;
    auto in_slot = slot_ports.find(slot.slot_name);
    if (in_slot == slot_ports.end()) return;
    std::string name = function_name(slot.segment, slot.bus, slot.dev, slot.fun);
    std::vector<int32_t> ports;
    std::set<std::string> chains;
    std::set<std::string_view> upstream, downstream;
    std::set<std::string> models;
    std::string_view any_path;
    for (uint32_t p : in_slot->second) {
        const eth_device_entry &port = machine.ports[p];
        std::vector<std::string_view> below = components_below(port.device_path, name);
        if (below.size() < 2) continue;
        std::string chain;
        for (size_t k = 0; k + 1 < below.size(); ++k) chain += std::string(below[k]) + "/";
        chains.insert(chain);
        upstream.insert(below[0]);
        if (below.size() >= 3) downstream.insert(below[1]);
        ports.push_back(static_cast<int32_t>(p));
        models.insert(port.model);
        any_path = port.device_path;
    }
    if (chains.size() < 2) return;

    std::string names;
    for (int32_t p : ports) {
        names += (names.empty() ? "" : ", ") + velm::text::hex_escape(machine.ports[p].eth_name);
    }
    std::string message = "ports " + names + " sit behind " + std::to_string(chains.size()) +
                          " different bridges below it, all in this one slot";
    std::string entry;
    if (upstream.size() == 1 && downstream.size() >= 2) {
        std::string bridges;
        for (std::string_view d : downstream) bridges += (bridges.empty() ? "" : ", ") + std::string(d);
        message += " (PCIe switch ports " + bridges + ")";
        entry = switch_entry(slot, name, any_path, *upstream.begin(), downstream);
    }
    if (entry.empty()) entry = "describe the switch with a PCIe_SW_DEV/RXM_SLOT entry in the configuration file";
    // One model on every port: a module with a switch of its own, which is
    // right as it is.
    bool one_module = models.size() == 1 && !models.begin()->empty();
    if (one_module) {
        entry = "nothing to do for one module with a switch of its own; for slots behind a switch, " + entry;
    }
    Finding &finding =
        add_about_slot(findings, i, one_module ? Severity::info : Severity::warning, "switch-no-entry", message, entry);
    finding.ports = ports;
}

}  // namespace

void check_records_against_machine(const Machine &machine, const PciFunctions &functions, Findings &findings) {
    const SlotPorts slot_ports = ports_by_system_slot(machine);
    for (uint32_t i = 0; i < slot_count(machine); ++i) {
        const smbios_slot_entry &slot = machine.slots[i];
        if (taken_out_by_switch(slot) || slot.address != SLOT_ADDRESS_KNOWN) continue;
        // A "not available" segment names no function to look for.
        if (velm::smbios::is_unavailable_segment(slot.segment)) continue;
        check_function(findings, i, slot, functions);
        check_kernel_label(findings, i, slot, functions);
        check_switch(machine, findings, i, slot, slot_ports);
    }
}

}  // namespace velm::audit
