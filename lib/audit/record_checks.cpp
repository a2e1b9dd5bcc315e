// What the slot records say about themselves: whether they carry a usable
// location and designation, and whether they are told apart from each other.

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "audit/pci_functions.h"
#include "libvelm.h"
#include "smbios/search_failures.h"
#include "smbios/slot_record.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/escape.h"

namespace velm::audit {

namespace {

using velm::smbios::kDeviceTypeAt;
using velm::smbios::kEthernetDevice;
using velm::smbios::kPeerGroupCountAt;
using velm::smbios::kPeerGroupsAt;
using velm::smbios::kPeerGroupSize;
using velm::smbios::record_byte;
using velm::smbios::record_formatted_length;

constexpr const char *kOverrideAdvice = "give the slot's location in a slot override file (-smbios_cfg)";
constexpr const char *kNameAdvice =
    "give the record a designation in the firmware, or name the slot in a slot override file (-smbios_cfg)";

// Designations firmware leaves when nobody filled them in.
constexpr const char *kPlaceholders[] = {"To Be Filled By O.E.M.", "Default string", "Not Specified"};

// Two upper-case digits and an "h", as in "0Eh" for 14. The mask keeps the text within the buffer
// whatever the value.
std::string hex_byte(unsigned value) {
    char text[8];
    velm::text::format_text(text, sizeof text, "%.2Xh", value & 0xFF);
    return text;
}

// Folds only ASCII A to Z, so the result does not depend on the locale; bytes from 0x80 up must
// match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Compares the whole name: "DEFAULT STRING" is a placeholder, "Default string 2" is not.
bool is_placeholder(std::string_view name) {
    for (const char *placeholder : kPlaceholders) {
        if (equal_ignoring_case(name, placeholder)) return true;
    }
    return false;
}

// A letter or digit, counting bytes from 0x80 up (UTF-8) as letters.
bool has_letter_or_digit(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a UTF-8 byte would be negative and fail the test for 0x80 and up;
        // the cast prevents that.
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte >= 0x80)
            return true;
    }
    return false;
}

bool is_network_record(const smbios_slot_entry &slot) {
    // A system slot counts whatever it holds, as a network card may sit in it. For an onboard
    // device the top bit of the type byte is the enabled flag, so it is masked off: 85h and 05h
    // are both type 5, and a disabled Ethernet device still counts.
    return slot.type == kSmbiosSystemSlot || (record_byte(slot, kDeviceTypeAt) & 0x7F) == kEthernetDevice;
}

// Gives at most one finding for an entry. The states without a usable address come first and
// return, so the segment is looked at only after them.
void check_address(Findings &findings, uint32_t i, const smbios_slot_entry &slot, const PciFunctions &functions) {
    if (slot.address == SLOT_ADDRESS_TOO_SHORT) {
        // Two causes lead here. If the record's stated length would cover the address, the table's
        // data stopped early; otherwise the record itself is too short. Only the second, for a
        // system slot, points to an old SMBIOS version.
        unsigned length = record_formatted_length(slot);
        unsigned needed = slot.type == kSmbiosSystemSlot ? velm::smbios::kSystemSlotWithAddress
                                                         : velm::smbios::kOnboardDeviceWithAddress;
        std::string message = length >= needed
                                  ? "the table ends inside the record, before its bus address"
                                  : "the record is " + hex_byte(length) + " bytes long, too short for a bus address";
        if (length < needed && slot.type == kSmbiosSystemSlot) message += " (SMBIOS before 2.6)";
        add_about_slot(findings, i, Severity::warning, "short-record", message + ": no port is placed in it",
                       kOverrideAdvice);
        return;
    }
    if (slot.address == SLOT_ADDRESS_NOT_AVAILABLE) {
        bool network = is_network_record(slot);
        // The severity follows whether ports could be lost: a slot or Ethernet device without an
        // address is a warning, another onboard device only information.
        add_about_slot(
            findings, i, network ? Severity::warning : Severity::info, "no-address",
            "the record says its bus address is not available (" + slot_address(slot) + "): no port is placed in it",
            network ? std::string("if network ports sit there, ") + kOverrideAdvice
                    : "nothing to do for a device that is not on PCI");
        return;
    }
    if (slot.segment == 0) return;
    char segment[8];
    velm::text::format_text(segment, sizeof segment, "%.4x", slot.segment);
    // The same bus, device and function in segment 0: a record at 0001:03:00.0 gives 0000:03:00.0.
    // Both findings below use it, the first as the location probably meant, the second to see
    // whether such a function exists.
    std::string same_place = function_name(0, slot.bus, slot.dev, slot.fun);
    // FFFFh and 00FFh are the "not available" segment, with a bus given all the same.
    if (velm::smbios::is_unavailable_segment(slot.segment)) {
        // Has to come before the general case, which would report FFFFh as if it were a real
        // segment.
        add_about_slot(findings, i, Severity::warning, "other-segment",
                       std::string("the record's segment ") + segment +
                           " says \"not available\" while it gives a bus and device: no port is placed in it",
                       "if it means " + same_place + ", give that location in a slot override file (-smbios_cfg)");
        return;
    }
    std::string message =
        std::string("the record is in PCI segment ") + segment + ": no port of segment 0 is placed in it";
    if (functions.exists(same_place))
        message += ", not even " + same_place + " at the same bus, device and function";
    add_about_slot(
        findings, i, Severity::info, "other-segment", message,
        "nothing to do if it names a device of that segment; velm lists ports outside segment 0 without a PCI "
        "address");
}

// A type 9 record of SMBIOS 3.2 or later lists its peer groups after 12h.
void check_structure(Findings &findings, uint32_t i, const smbios_slot_entry &slot) {
    // A record that ends at or before the count byte has no peer groups to check, and reading the
    // count would go past its formatted part.
    unsigned length = record_formatted_length(slot);
    if (slot.type != kSmbiosSystemSlot || length <= kPeerGroupCountAt) return;
    unsigned groups = velm::smbios::raw_byte(slot, kPeerGroupCountAt);
    // With groups of 5 bytes from 13h, as SMBIOS lays them out, a count of 2 needs 19 + 10 = 29
    // bytes. A record of 24 bytes with that count is reported; one longer than needed passes,
    // since other fields may follow the groups.
    unsigned needed = kPeerGroupsAt + kPeerGroupSize * groups;
    if (needed <= length) return;
    add_about_slot(findings, i, Severity::warning, "garbage",
                   "the record is " + std::to_string(length) + " bytes long but claims " + std::to_string(groups) +
                       " peer groups, which need " + std::to_string(needed) + ": its bytes cannot be trusted",
                   "correct the firmware, or give the slots in a slot override file (-smbios_cfg)");
}

// Works on two forms of the designation: the record's own string, which still shows blanks and
// control bytes, and the name velm took from it. The tests for empty, placeholder and no letter or
// digit exclude each other; those for control bytes and trimming stand apart, so one record can
// get up to three findings.
void check_designation(Findings &findings, uint32_t i, const smbios_slot_entry &slot) {
    std::string_view raw = velm::smbios::record_designation(slot);
    std::string_view name = record_name(slot);
    if (velm::text::has_control_bytes(raw)) {
        add_about_slot(findings, i, Severity::warning, "control-bytes",
                       "the designation " + quoted(raw) + " holds control bytes", kNameAdvice);
    }
    if (name.empty()) {
        add_about_slot(findings, i, Severity::warning, "placeholder", "the record has no designation", kNameAdvice);
    } else if (is_placeholder(name)) {
        add_about_slot(findings, i, Severity::warning, "placeholder",
                       "the designation " + quoted(name) + " is a placeholder", kNameAdvice);
    } else if (!has_letter_or_digit(name)) {
        add_about_slot(findings, i, Severity::warning, "garbage",
                       "the designation " + quoted(name) + " holds no letter or digit", kNameAdvice);
    }
    // The raw string is cut to the longest name velm keeps before the comparison, so a long
    // designation that was merely cut is not reported as trimmed. " Onboard LAN" against "Onboard
    // LAN" is reported. One made of blanks alone has an empty name and was already reported above
    // as having no designation.
    if (!name.empty() && raw.substr(0, kNameSize - 1) != name) {
        add_about_slot(
            findings, i, Severity::info, "trimmed",
            "the designation " + quoted(raw) + " has blanks at its ends: velm calls the slot " + quoted(name),
            "write " + quoted(name) + " in SLOT_NAME lines and slot override files");
    }
}

using Location = std::tuple<uint16_t, uint8_t, uint8_t, uint8_t>;

// The function number is part of the key, so records at 00:1c.0 and 00:1c.1 do not share a
// location.
Location location_of(const smbios_slot_entry &slot) { return {slot.segment, slot.bus, slot.dev, slot.fun}; }

// Records at one address, records of one name, and the names the same-name
// rule took away.
void check_sameness(const Machine &machine, Findings &findings) {
    const std::vector<smbios_slot_entry> &slots = machine.slots;
    // Both maps hold the index of the first entry with that address or name. Table order therefore
    // decides which entry the later ones are measured against.
    std::map<Location, uint32_t> first_at;
    std::map<std::string, uint32_t, std::less<>> first_named;
    for (uint32_t i = 0; i < slot_count(machine); ++i) {
        const smbios_slot_entry &slot = slots[i];
        // The slots behind the switch stand for such an entry, so counting it as well would report
        // clashes with an entry that takes no part in the matching.
        if (taken_out_by_switch(slot)) continue;
        if (slot.address == SLOT_ADDRESS_KNOWN) {
            // An existing entry is kept: with slots 2, 5 and 7 at one address, 5 and 7 are each
            // reported against 2, and 2 itself is not.
            auto [first, fresh] = first_at.emplace(location_of(slot), i);
            if (!fresh) {
                add_about_slot(
                    findings, i, Severity::warning, "shared-location",
                    "at the same address as " + describe_slot(slots[first->second]) +
                        ", which gets every port there: this one gets none",
                    "give each slot its own bus address, in the firmware or in a slot override file (-smbios_cfg)");
            }
        }
        std::string_view name = record_name(slot);
        // Slots added by the configuration are left out of the name comparison, though their
        // addresses were compared above. Empty names are left out too, or all nameless records
        // would count as duplicates of each other.
        if (slot_source(slot) != SlotSource::configuration && !name.empty()) {
            auto [first, fresh] = first_named.emplace(std::string(name), i);
            if (!fresh) {
                const smbios_slot_entry &earlier = slots[first->second];
                // Two located system slots of one name are how a module on
                // two root ports is described; anything else is ambiguous.
                bool one_module = slot.name_joined != 0 && slot.address == SLOT_ADDRESS_KNOWN &&
                                  earlier.address == SLOT_ADDRESS_KNOWN;
                // Only the severity depends on the module case; the finding is made either way.
                // The joining itself is reported separately below, so one entry can get both.
                add_about_slot(
                    findings, i, one_module ? Severity::info : Severity::warning, "duplicate-name",
                    "its designation " + quoted(name) + " is also that of " + describe_slot(earlier),
                    "give each slot its own designation, in the firmware or in a slot override file (-smbios_cfg)");
            }
        }
        // The bound is checked before joined_into is used as an index, so a value outside the
        // table gives no finding instead of a read past the end.
        if (slot.name_joined != 0 && slot_source(slot) != SlotSource::configuration && slot.joined_into < slots.size()) {
            add_about_slot(
                findings, i, Severity::info, "name-removed",
                "velm joins it to " + describe_slot(slots[slot.joined_into]) +
                    ", the first system slot of that name: its ports count there and -sysinfo lists one slot",
                "nothing to do for a module on two root ports; two slots need two designations");
        }
    }
    // Every record at one place: the firmware gave them no real addresses.
    if (first_at.size() == 1) {
        // The map shows that there is a single address but not how many records share it, so they
        // are counted here. The conditions must stay the same as those that filled the map above,
        // or the number in the message would be wrong.
        uint32_t located = 0;
        for (uint32_t i = 0; i < slot_count(machine); ++i) {
            located += slots[i].address == SLOT_ADDRESS_KNOWN && !taken_out_by_switch(slots[i]) ? 1 : 0;
        }
        // Two records at one address are left to the "shared-location" finding. Three give two of
        // those and this one, which speaks of the table as a whole and so is added without a slot.
        if (located >= 3) {
            findings.add(Severity::warning, "one-location",
                         "all " + std::to_string(located) + " records with an address name " +
                             slot_address(slots[first_at.begin()->second]) + ": velm cannot tell the slots apart",
                         "correct the firmware's bus addresses, or give them in a slot override file (-smbios_cfg)");
        }
    }
}

}  // namespace

// Judges each entry by itself first, then the entries against each other. An empty table ends in a
// single finding that says why nothing was found.
void check_slot_records(const Machine &machine, const PciFunctions &functions, Findings &findings) {
    if (slot_count(machine) == 0) {
        const Options &options = machine.options;
        // With -vm and neither of the other two options the records were not read at all, so their
        // absence is expected and only information. In the other cases a search came up empty,
        // which is a warning.
        if (options.vm_bypass && !options.smbios_flag && !options.diag) {
            findings.add(Severity::info, "no-records", "-vm: the firmware's slot records were not read",
                         "give the slots in a slot override file (-smbios_cfg)");
        } else {
            // The search's own reasons, which -check does not print elsewhere.
            std::string reason = velm::smbios::no_data_reason(geteuid() == 0);
            // The reason depends on whether the process runs as root; when there is none, the
            // parentheses are left out as well.
            findings.add(Severity::warning, "no-records",
                         "no slot record (SMBIOS type 9 or 41) was found: no port is placed in a slot" +
                             (reason.empty() ? std::string() : " (" + reason + ")"),
                         "give the slots in a slot override file (-smbios_cfg)");
        }
        return;
    }
    for (uint32_t i = 0; i < slot_count(machine); ++i) {
        const smbios_slot_entry &slot = machine.slots[i];
        if (taken_out_by_switch(slot)) continue;
        check_address(findings, i, slot, functions);
        // Entries from the override file or the configuration have their address checked but go no
        // further, as the two checks below judge a firmware record's length and designation.
        if (slot_source(slot) != SlotSource::smbios) continue;
        check_structure(findings, i, slot);
        check_designation(findings, i, slot);
    }
    // Runs once over the whole table, including the entries the loop above stopped short on, and
    // makes its own choice of what to skip.
    check_sameness(machine, findings);
}

}  // namespace velm::audit
