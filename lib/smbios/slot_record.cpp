/*
 * Decodes type 9 and type 41 structures from raw bytes that may be cut short. The structure walk
 * calls the location and string readers on each record's copy while it fills a slot entry. The
 * other functions answer later questions from that copy, with bounds checks that turn absent bytes
 * into zeros or an empty string.
 */
#include "smbios/slot_record.h"

#include <cstring>

namespace velm::smbios {

RecordLocation read_record_location(const uint8_t *raw, size_t present, uint8_t type) {
    RecordLocation at;
    bool system_slot = type == kSmbiosSystemSlot;
    size_t needed = system_slot ? kSystemSlotWithAddress : kOnboardDeviceWithAddress;
    uint8_t formatted_length = present > 1 ? raw[1] : 0;
    // Both lengths count: the record may declare too few bytes, or the copy may hold fewer than
    // declared. The default result then stands, SLOT_ADDRESS_TOO_SHORT.
    if (formatted_length < needed || present < needed) return at;

    size_t segment_at = system_slot ? kSystemSlotSegmentAt : kOnboardDeviceSegmentAt;
    at.segment = static_cast<uint16_t>(raw[segment_at] | raw[segment_at + 1] << 8);
    at.bus = raw[segment_at + 2];
    uint8_t devfn = raw[segment_at + 3];
    // Device is the upper five bits, function the lower three: FAh gives device 1Fh, function 2.
    at.dev = static_cast<uint8_t>(devfn >> 3);
    at.fun = static_cast<uint8_t>(devfn & 7);
    bool unavailable = is_unavailable_segment(at.segment) && at.bus == 0xFF && devfn == 0xFF;
    at.address = unavailable ? SLOT_ADDRESS_NOT_AVAILABLE : SLOT_ADDRESS_KNOWN;
    return at;
}

std::string_view nth_string(const uint8_t *raw, size_t size, size_t from, unsigned n) {
    if (n == 0) return {};
    size_t at = from;
    // Each pass skips one string and its zero byte, so n = 3 skips two. The closing empty string
    // does not stop it, so `size` must end with the record.
    for (unsigned k = 1; k < n; ++k) {
        if (at >= size) return {};
        const void *nul = std::memchr(raw + at, 0, size - at);
        if (nul == nullptr) return {};
        at = static_cast<size_t>(static_cast<const uint8_t *>(nul) - raw) + 1;
    }
    if (at >= size) return {};
    const char *start = reinterpret_cast<const char *>(raw + at);
    const void *nul = std::memchr(start, 0, size - at);
    size_t length = nul == nullptr ? size - at : static_cast<size_t>(static_cast<const char *>(nul) - start);
    return {start, length};
}

uint8_t raw_byte(const smbios_slot_entry &slot, size_t at) { return at < slot.raw.size() ? slot.raw[at] : 0; }

uint16_t record_handle(const smbios_slot_entry &slot) {
    return static_cast<uint16_t>(raw_byte(slot, 2) | raw_byte(slot, 3) << 8);
}

uint8_t record_formatted_length(const smbios_slot_entry &slot) { return raw_byte(slot, 1); }

std::string_view record_designation(const smbios_slot_entry &slot) {
    // A string cut where the bytes the walk took end ends there, as the walk read it.
    return nth_string(slot.raw.data(), slot.raw.size(), record_formatted_length(slot), slot.name_string_index);
}

// The declared length keeps string bytes from passing as fields: with length 11h, offset 12h gives
// 0.
uint8_t record_byte(const smbios_slot_entry &slot, size_t at) {
    return at < record_formatted_length(slot) ? raw_byte(slot, at) : 0;
}

}  // namespace velm::smbios
