#include "bypass/bypass_segments.h"

#include <cstring>
#include <vector>

#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

constexpr unsigned kUnclaimed = ~0u;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A note or bypass descriptor in parentheses after the slot's name ("Slot 1
// (B.3.1.255)") is not part of its number.
uint8_t slot_segment_number(const char *slot_name) {
    const char *note = std::strstr(slot_name, " (");
    if (note == nullptr) return Last2CharToNum(slot_name);
    char name[kNameSize];
    size_t before_paren = static_cast<size_t>(std::strchr(slot_name, '(') - slot_name);
    // The text before the first "(", without its last character (the blank).
    velm::text::copy_text(name, std::string_view(slot_name, before_paren > 0 ? before_paren - 1 : 0));
    return Last2CharToNum(name);
}

uint8_t Last2CharToNum(const char *text) {
    if (text == nullptr || text[0] == '\0') return 255;
    size_t length = std::strlen(text);
    uint8_t value = 255;
    if (is_digit(text[length - 1])) {
        value = static_cast<uint8_t>(text[length - 1] - '0');
        if (length >= 2 && is_digit(text[length - 2])) value = static_cast<uint8_t>(value + 10 * (text[length - 2] - '0'));
    }
    velm::debug_line("%s %d\n", text, value);
    return value;
}

int velm_assign_bypass_seg(std::vector<eth_device_entry> &ports) {
    const char *current_slot = nullptr;
    uint8_t number = 255;
    unsigned in_slot = 0;
    unsigned onboard = 0;
    // The number each segment was first given for, before it was kept to 8
    // bits: a slot numbered 64 or more, or an onboard port from the 313th on,
    // wraps onto the segments of other ports, and morsk.cfg must not name one
    // segment twice. The later port gets none. (Equal numbers before the
    // wrap are a pair, or the same slot name met again: those stay shared.)
    std::vector<unsigned> claimed(256, kUnclaimed);
    auto take = [&claimed](unsigned wide) -> uint8_t {
        auto seg = static_cast<uint8_t>(wide);
        if (seg == kNoSegment) return kNoSegment;
        if (claimed[seg] == kUnclaimed) claimed[seg] = wide;
        if (claimed[seg] == wide) return seg;
        velm::debug_line("seg number %d taken by %u, none for %u\n", seg, claimed[seg], wide);
        return kNoSegment;
    };
    for (eth_device_entry &port : ports) {
        if (port.smbios_type == kSmbiosSystemSlot) {
            // Ports of other kinds in between do not end a slot; only another slot name does.
            if (current_slot == nullptr || port.slot_name != current_slot) {
                current_slot = port.slot_name.c_str();
                in_slot = 0;
                number = slot_segment_number(port.slot_name.c_str());
                velm::debug_line("\n");
            }
            port.seg = number == 255 ? kNoSegment : take(number * 4u + in_slot / 2);
            velm::debug_line("seg number %d ", port.seg);
            velm::debug_line("slot number %d\n", number);
            ++in_slot;
        } else if (port.smbios_type == kSmbiosOnboardDevice) {
            port.seg = take(100 + onboard / 2);
            velm::debug_line("seg number %d\n", port.seg);
            ++onboard;
        } else {
            port.seg = kNoSegment;
        }
    }
    velm::debug_line("\n");
    return 0;
}
