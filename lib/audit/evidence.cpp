/*
 * Puts slot entries and ports into the words that findings use. The source of a slot entry, worked
 * out from its fields, decides which name represents it and how it is introduced. The functions
 * returning a string_view copy nothing, so the entry must outlive the result.
 */
#include "audit/evidence.h"

#include "smbios/slot_record.h"
#include "text/escape.h"
#include "text/fixed_text.h"
#include "text/trim.h"

namespace velm::audit {

// from_smbios is tested first, so a path matters only for entries that did not come from SMBIOS:
// with a path they count as configuration, without one as override.
SlotSource slot_source(const smbios_slot_entry &slot) {
    if (slot.from_smbios != 0) return SlotSource::smbios;
    return slot.smbios_path[0] != '\0' ? SlotSource::configuration : SlotSource::override_file;
}

// Both names must be empty and bus, device and function all 0xFF; an entry that keeps either name
// does not match.
bool taken_out_by_switch(const smbios_slot_entry &slot) {
    return slot.slot_name[0] == '\0' && slot.source_slot_name[0] == '\0' && slot.bus == 0xFF && slot.dev == 0xFF &&
           slot.fun == 0xFF;
}

std::string_view held_designation(const smbios_slot_entry &slot) {
    switch (slot_source(slot)) {
    case SlotSource::smbios:
        return velm::smbios::record_designation(slot);
    case SlotSource::override_file:
        return slot.source_slot_name;
    case SlotSource::configuration:
        break;
    }
    return slot.slot_name;
}

// Unlike held_designation, this shortens an SMBIOS designation to what a name field can hold. The
// cut to kNameSize - 1 bytes comes before the trim, so leading blanks use up part of that length.
std::string_view record_name(const smbios_slot_entry &slot) {
    switch (slot_source(slot)) {
    case SlotSource::smbios:
        return trimmed_view(velm::smbios::record_designation(slot).substr(0, kNameSize - 1));
    case SlotSource::override_file:
        return slot.source_slot_name;
    case SlotSource::configuration:
        break;
    }
    return slot.slot_name;
}

std::string function_name(uint16_t segment, uint8_t bus, uint8_t dev, uint8_t fun) {
    // The audit names a function for every record it checks: by hand, as
    // snprintf would cost more than the check.
    char text[32];
    // Segment 0, bus 0x17, device 0, function 1 give "0000:17:00.1", 12 characters, well within
    // the buffer.
    velm::text::FixedText(text).hex(segment, 4).add(":").hex(bus, 2).add(":").hex(dev, 2).add(".").hex(fun, 1);
    return text;
}

// An empty result means the record has no address; describe_slot relies on this.
std::string slot_address(const smbios_slot_entry &slot) {
    if (slot.address == SLOT_ADDRESS_TOO_SHORT) return "";
    return function_name(slot.segment, slot.bus, slot.dev, slot.fun);
}

std::string describe_slot(const smbios_slot_entry &slot) {
    std::string text = "type " + std::to_string(slot.type);
    switch (slot_source(slot)) {
    case SlotSource::smbios: {
        // "0x%.4x", by hand as function_name is.
        uint16_t handle = velm::smbios::record_handle(slot);
        // The high byte goes first, so handle 0x0012 reads "record 0x0012".
        text += " record 0x";
        velm::text::append_hex_digits(text, static_cast<unsigned char>(handle >> 8));
        velm::text::append_hex_digits(text, static_cast<unsigned char>(handle & 0xFF));
        break;
    }
    case SlotSource::override_file:
        text += " override";
        break;
    case SlotSource::configuration:
        text += " switch slot";
        break;
    }
    // Appended piece by piece: GCC 12 takes "literal" + string for an
    // overlapping copy here (a false -Wrestrict).
    text.append(" ").append(quoted(held_designation(slot)));
    std::string address = slot_address(slot);
    if (address.empty()) return text.append(" (no address)");
    return text.append(" at ").append(address);
}

std::string describe_port(const eth_device_entry &port) {
    std::string text = "port " + velm::text::hex_escape(port.eth_name);
    // USB is ruled out before the PCI fields are looked at. For the other ports, kNoPciLocation in
    // fun alone marks a missing address, and the segment is given as 0.
    if (port.is_usb) return text + " (USB)";
    if (port.fun == kNoPciLocation) return text + " (no PCI address)";
    return text + " at " + function_name(0, port.bus, port.dev, port.fun);
}

}  // namespace velm::audit
