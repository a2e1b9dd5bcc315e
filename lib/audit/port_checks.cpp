// The ports as the scan and the configuration left them: a slot for every
// PCI port, features and segments the reports can show, panel names that
// tell the ports apart, and configured slots that something sits in.

#include <map>
#include <string>
#include <string_view>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "bypass/bypass_segments.h"
#include "naming/name_rules.h"
#include "tables/feature_words.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"

namespace velm::audit {

namespace {

constexpr std::string_view kDefaultMark = " (*)";
constexpr std::string_view kNoPanelName = "N/A";

// A panel name the configuration (or a module fix-up) gave, not a default.
bool has_given_panel_name(const eth_device_entry &port) {
    // The mark is matched only at the end and "N/A" only as the whole name: "LAN 1 (*)" and "N/A"
    // do not count as given, "LAN 1" does.
    std::string_view name = port.panel_name;
    return panel_name_shown(port) && !name.empty() && !name.ends_with(kDefaultMark) && name != kNoPanelName;
}

// Why a bypass port has no segment, which -a marks (?).
void check_segment(Findings &findings, uint32_t i, const eth_device_entry &port) {
    constexpr const char *kForced = "-F numbers such segments from 200 in morsk.cfg";
    // These defaults hold for a port in neither a system slot nor an onboard device; the branches
    // below replace both texts for the other two cases.
    std::string why = "as it sits in no slot";
    std::string advice = "give its slot a record in a slot override file (-smbios_cfg)";
    if (port.smbios_type == kSmbiosSystemSlot) {
        uint8_t number = slot_segment_number(port.slot_name.c_str());
        // A result of 255 stands for "no number at the end", so it must be tested before the
        // multiplication below, which would otherwise report a slot number 255.
        if (number == 255) {
            why = "as its slot name " + quoted(port.slot_name) + " does not end in a number";
            advice = std::string("give the slot a name that ends in its number (CHANGE_NAME, or a slot override "
                                 "file); ") + kForced;
        } else {
            // Segments are kept to 8 bits: from slot 64 on they meet other slots'.
            why = "as the segments of slot number " + std::to_string(number) + " (" + std::to_string(number * 4) +
                  " and up) pass 255 and meet those of another slot";
            // Slot 63 uses segments from 63 * 4 = 252 and still fits; slot 64 starts at 256. The
            // product is an int, so the text above shows 256 and not a value wrapped to 8 bits.
            advice = std::string("give the slot a number below 64 (CHANGE_NAME, or a slot override file); ") + kForced;
        }
    } else if (port.smbios_type == kSmbiosOnboardDevice) {
        why = "as the onboard ports from the 313th on pass segment 255";
        advice = kForced;
    }
    add_about_port(findings, i, Severity::warning, "no-segment",
                   std::string("a bypass port (") + port_feature_word(port) + ") without a segment number, " + why +
                       ": -a shows (?)",
                   advice);
}

// The three tests are independent, so one port can collect several findings, for example a missing
// slot record and a missing segment.
void check_slot_and_feature(Findings &findings, uint32_t i, const eth_device_entry &port) {
    if (!port.is_usb && shown_slot(port) == SlotShown::unmatched) {
        add_about_port(
            findings, i, Severity::warning, "no-slot-record",
            port.smbios_type == 0 ? "no slot record names its location or a bridge above it: -a shows (!!)"
                                  : "the slot record it sits in has no name: -a shows (!!)",
            "give its slot a record in a slot override file (-smbios_cfg), or correct the firmware's records");
    }
    // The mismatch flag shares the byte with the feature code. It is cleared here so that
    // feature_word() and is_bypass_feature() get the bare code, while the test for the flag itself
    // reads the unmasked field.
    uint8_t code = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
    if ((port.feature & kFeatureMismatch) != 0) {
        add_about_port(findings, i, Severity::warning, "feature-mismatch",
                       std::string("the configuration file gives it another feature than the catalogue's ") +
                           feature_word(code) + " for " + velm::text::hex_escape(port.model) +
                           ": the entry is not applied, -a shows (!)",
                       "correct the FUNCTION/NAME/FEATURE entry, or add -F to let the configuration file win");
    }
    // The bare code is used, so a bypass port whose feature also mismatches the catalogue is still
    // checked for its segment.
    if (is_bypass_feature(code) && port.seg == kNoSegment) check_segment(findings, i, port);
}

void check_panel_names(const Machine &machine, Findings &findings) {
    // Maps each given name to the index of the first port that has it. Names are compared byte for
    // byte, so "WAN" and "wan" are different.
    std::map<std::string, uint32_t, std::less<>> first_named;
    for (uint32_t i = 0, count = port_count(machine); i < count; ++i) {
        const eth_device_entry &port = machine.ports[i];
        if (!has_given_panel_name(port)) continue;
        std::string_view name = port.panel_name;
        // emplace() leaves an existing entry alone, so later ports are compared with the first
        // holder. If ports 1, 3 and 5 share a name, 3 and 5 each get a finding that names port 1,
        // and port 1 gets no duplicate finding of its own.
        auto [first, fresh] = first_named.emplace(std::string(name), i);
        if (!fresh) {
            Finding &finding = add_about_port(findings, i, Severity::warning, "duplicate-panel-name",
                                              "its panel name " + quoted(name) + " is also that of " +
                                                  describe_port(machine.ports[first->second]),
                                              "give each port its own panel name in the configuration file");
            // Ties the finding to the earlier port as well, since the clash concerns both.
            finding.ports.push_back(static_cast<int32_t>(first->second));
        }
        // Runs for duplicates too: an unusable name on two ports gives one duplicate finding and
        // two of this kind. A null result means the name is usable.
        if (const char *problem = velm::naming::interface_name_problem(name)) {
            add_about_port(findings, i, Severity::warning, "panel-name-unusable",
                           "its panel name " + quoted(name) + " is not usable as an interface name: " + problem,
                           "choose a name of at most 15 bytes of printable ASCII, without whitespace or any of "
                           "/ : % \\ # \" ', not all digits, not of the kernel's form eth<number> and not "
                           "\".\", \"..\", \"all\" or \"default\"");
        }
    }
}

// Slots the configuration renamed or added that no port sits in: the
// entries meant for their ports have nothing to act on.
void check_configured_slots(const Machine &machine, Findings &findings) {
    for (uint32_t i = 0; i < slot_count(machine); ++i) {
        const smbios_slot_entry &slot = machine.slots[i];
        // A joined entry is passed over because its ports count at the slot it was joined into, so
        // a count of zero here does not mean that the slot is empty.
        if (slot.match_count != 0 || slot.slot_name[0] == '\0' || slot.name_joined != 0) continue;
        std::string message;
        // The source is tested before the names, so a slot the configuration added is reported as
        // added even if its name also differs from its source name.
        if (slot_source(slot) == SlotSource::configuration) {
            message = "the configuration's PCIe_SW_DEV/RXM_SLOT entry adds this slot, but no port sits in it";
        } else if (slot.source_slot_name[0] != '\0' && slot.slot_name != slot.source_slot_name) {
            message =
                "the configuration renames it " + quoted(slot.slot_name) + " (CHANGE_NAME), but no port sits in it";
        } else {
            // An empty slot whose name the configuration left alone is no finding.
            continue;
        }
        add_about_slot(findings, i, Severity::info, "config-no-port", message,
                       "nothing to do for an empty slot; otherwise check the group's entries");
    }
}

}  // namespace

// Slot and feature are judged port by port. Panel names and configured slots come afterwards in
// passes of their own, as a duplicate name shows only across the whole port table and the last
// check walks the slots instead.
void check_ports(const Machine &machine, Findings &findings) {
    for (uint32_t i = 0, count = port_count(machine); i < count; ++i) {
        check_slot_and_feature(findings, i, machine.ports[i]);
    }
    check_panel_names(machine, findings);
    check_configured_slots(machine, findings);
}

}  // namespace velm::audit
