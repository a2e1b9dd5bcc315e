#include "discovery/slot_matching.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "modules/rxm_z338.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

// One level of a pass: how many of bus, device, function the pattern names,
// and whether the last of them is taken one higher (the slot record names
// the device or bus just above the port's).
struct Level {
    int number;
    int parts;
    bool last_plus_one;
};

// Pass 0 looks at the port's own function only, pass 1 along its whole path.
constexpr Level kPass0[] = {{3, 3, false}, {2, 2, false}, {1, 1, false}};
constexpr Level kPass1[] = {{6, 3, false}, {5, 3, true}, {4, 2, false}, {3, 2, true}, {2, 1, false}, {1, 1, true}};
// What each pass searches of a port's device path: pass 0 its last 8
// characters, ":bb:dd.f", the port's own function; pass 1 its first 100
// characters, the bridges above the port (a deeper path is cut there, as the
// matching always has, so every slot record matches as it did).
constexpr size_t kOwnFunctionTail = 8;
constexpr size_t kPathHead = 100;

// Each pattern set holds the patterns of one kind of level.
int set_of(const Level &level) { return (3 - level.parts) * 2 + (level.last_plus_one ? 1 : 0); }

const Level &level_of(int pass, int number) {
    const Level *levels = pass == 0 ? kPass0 : kPass1;
    size_t count = pass == 0 ? std::size(kPass0) : std::size(kPass1);
    for (size_t l = 0; l < count; ++l) {
        if (levels[l].number == number) return levels[l];
    }
    return levels[0];
}

// Hexadecimal in lower case, as sysfs writes locations; the + 1 does not wrap.
void build_pattern(char (&pattern)[32], const Level &level, const smbios_slot_entry &slot) {
    unsigned values[3] = {slot.bus, slot.dev, slot.fun};
    if (level.last_plus_one) ++values[level.parts - 1];
    switch (level.parts) {
    case 3:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:%.2x.%.1x", values[0], values[1], values[2]);
        break;
    case 2:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:%.2x", values[0], values[1]);
        break;
    default:
        velm::text::format_text(pattern, sizeof pattern, ":%.2x:", values[0]);
        break;
    }
}

// The location key of bus, device and function (each at most 0xFFF).
constexpr int kKeyBits = 12;
// Three 12-bit parts leave 28 bits below the key for the slot's index.
constexpr int kSlotBits = 28;
constexpr size_t kMaxIndexedSlots = size_t{1} << kSlotBits;

uint64_t location_key(uint32_t bus, uint32_t dev, uint32_t fun) {
    return static_cast<uint64_t>(bus) << (2 * kKeyBits) | static_cast<uint64_t>(dev) << kKeyBits | fun;
}

// The pattern of `level` for `slot` as a key: the parts it does not name are 0.
uint64_t pattern_key(const Level &level, const smbios_slot_entry &slot) {
    uint32_t values[3] = {slot.bus, slot.dev, slot.fun};
    if (level.last_plus_one) ++values[level.parts - 1];
    for (int i = level.parts; i < 3; ++i) values[i] = 0;
    return location_key(values[0], values[1], values[2]);
}

// Reading location texts out of a device path. A pattern prints each value
// in lower-case hexadecimal with at least two digits (the function: one);
// the largest value, 0xFF + 1, takes three. So the digits of a value are a
// run of two or three (one to three) lower-case hexadecimal digits without a
// leading zero beyond the minimum.
constexpr size_t kMaxDigits = 3;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

size_t hex_run(std::string_view text, size_t at) {
    size_t n = 0;
    while (at + n < text.size() && is_hex_digit(text[at + n])) ++n;
    return n;
}

uint32_t hex_value(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    return value;
}

// Whether a pattern prints some value as exactly these digits.
bool printed_form(std::string_view digits, size_t width) {
    return digits.size() >= width && digits.size() <= kMaxDigits && (digits.size() == width || digits[0] != '0');
}

constexpr size_t kNone = std::string_view::npos;

// A value followed by `after` at `at`, as in the middle of a pattern; the
// position after `after`, or kNone.
size_t inner_value(std::string_view text, size_t at, size_t width, char after, uint32_t &value) {
    size_t n = hex_run(text, at);
    if (!printed_form(text.substr(at, n), width) || at + n >= text.size() || text[at + n] != after) return kNone;
    value = hex_value(text.substr(at, n));
    return at + n + 1;
}

// Each value a pattern may end in at `at`: the pattern's last digits need
// not end the run of digits in the path.
template <typename Visit>
void for_each_last_value(std::string_view text, size_t at, size_t width, Visit visit) {
    size_t n = std::min(hex_run(text, at), kMaxDigits);
    for (size_t length = width; length <= n; ++length) {
        std::string_view digits = text.substr(at, length);
        if (printed_form(digits, width)) visit(hex_value(digits));
    }
}

// The keys of the patterns that occur in a text, by the number of parts
// they name: what a pattern of each kind could find there. Every pattern
// begins with a colon, and a colon begins at most one key of one part, two
// of two parts (the device's digits need not end the run) and three of three.
class TextLocations {
public:
    explicit TextLocations(std::string_view text) {
        for (size_t at = text.find(':'); at != kNone; at = text.find(':', at + 1)) add_at(text, at);
    }

    std::span<const uint64_t> keys(int parts) const { return {keys_[parts - 1], count_[parts - 1]}; }

private:
    void add(int parts, uint64_t key) { keys_[parts - 1][count_[parts - 1]++] = key; }

    void add_at(std::string_view text, size_t at) {
        uint32_t bus = 0;
        size_t next = inner_value(text, at + 1, 2, ':', bus);
        if (next == kNone) return;
        add(1, location_key(bus, 0, 0));
        for_each_last_value(text, next, 2, [&](uint32_t dev) { add(2, location_key(bus, dev, 0)); });
        uint32_t dev = 0;
        next = inner_value(text, next, 2, '.', dev);
        if (next == kNone) return;
        for_each_last_value(text, next, 1, [&](uint32_t fun) { add(3, location_key(bus, dev, fun)); });
    }

    static constexpr size_t kMaxKeys = 3 * kPathHead;
    uint64_t keys_[3][kMaxKeys];
    size_t count_[3] = {};
};

void count_device_id(smbios_slot_entry &slot, const eth_device_entry &port) {
    uint8_t known = slot.device_id_number < kMaxSlotDeviceIds ? slot.device_id_number : kMaxSlotDeviceIds;
    for (uint8_t k = 0; k < known; ++k) {
        if (slot.device_ids[k] == port.device_id) {
            if (slot.device_id_counts[k] < UINT32_MAX) ++slot.device_id_counts[k];
            return;
        }
    }
    // Room for four distinct IDs; a fifth is not recorded.
    if (known == kMaxSlotDeviceIds) return;
    slot.vendor_id = port.vendor_id;
    slot.device_ids[known] = port.device_id;
    slot.device_id_counts[known] = 1;
    slot.device_id_number = static_cast<uint8_t>(known + 1);
}

void record_match(eth_device_entry &port, smbios_slot_entry &slot, int pass, const Level &level,
                  std::string_view haystack) {
    if (slot.match_count < UINT8_MAX) ++slot.match_count;
    if (velm::debug_on()) {
        char pattern[32];
        build_pattern(pattern, level, slot);
        debug_line("%d %d match str:%s\n", pass, level.number, pattern);
        debug_line("%d %d match str_path:%s\n", pass, level.number, haystack);
    }
    count_device_id(slot, port);
    velm::text::copy_text(port.slot_name, slot.slot_name);
    debug_line("%s slot: %s\n", port.eth_name, port.slot_name);
    port.smbios_type = slot.type;
}

// The last component of a device path shaped like a PCI function,
// "ssss:bb:dd.f", and where it ends in the path; empty for none.
std::string_view last_function(std::string_view device_path, size_t &end) {
    while (!device_path.empty()) {
        size_t slash = device_path.rfind('/');
        std::string_view name = slash == std::string_view::npos ? device_path : device_path.substr(slash + 1);
        end = device_path.size();
        device_path = slash == std::string_view::npos ? std::string_view() : device_path.substr(0, slash);
        size_t colon = name.find(':');
        if (colon == std::string_view::npos || colon < 4) continue;
        std::string_view rest = name.substr(colon);
        bool function_shaped = rest.size() == 8 && rest[0] == ':' && rest[3] == ':' && rest[6] == '.' &&
                               hex_run(rest, 1) == 2 && hex_run(rest, 4) == 2 && rest[7] >= '0' && rest[7] <= '7';
        if (function_shaped && hex_run(name, 0) == colon) return name;
    }
    return {};
}

}  // namespace

SlotLocationIndex::SlotLocationIndex(const std::vector<smbios_slot_entry> &slots) {
    // No machine comes near 2^28 records; any past that would match no port.
    size_t count = std::min(slots.size(), kMaxIndexedSlots);
    other_segment_.resize(count);
    for (size_t s = 0; s < count; ++s) other_segment_[s] = slots[s].segment != 0;
    for (const Level &level : kPass1) {
        PatternSet &set = sets_[set_of(level)];
        set.entries.clear();
        set.entries.reserve(count);
        for (size_t s = 0; s < count; ++s) {
            if (slots[s].address != SLOT_ADDRESS_KNOWN) continue;
            set.entries.push_back(pattern_key(level, slots[s]) << kSlotBits | s);
        }
        std::sort(set.entries.begin(), set.entries.end());
    }
}

int32_t SlotLocationIndex::PatternSet::first_slot(uint64_t key, const std::vector<bool> *skip) const {
    for (auto found = std::lower_bound(entries.begin(), entries.end(), key << kSlotBits);
         found != entries.end() && *found >> kSlotBits == key; ++found) {
        auto slot = static_cast<int32_t>(*found & (kMaxIndexedSlots - 1));
        if (skip == nullptr || !(*skip)[static_cast<size_t>(slot)]) return slot;
    }
    return -1;
}

bool SlotLocationIndex::in_segment_0(std::string_view device_path) {
    size_t end = 0;
    std::string_view name = last_function(device_path, end);
    if (name.empty()) return false;
    return name.substr(0, name.find(':')).find_first_not_of('0') == std::string_view::npos;
}

std::string_view SlotLocationIndex::function_path(std::string_view device_path) {
    size_t end = 0;
    return last_function(device_path, end).empty() ? device_path : device_path.substr(0, end);
}

std::string_view SlotLocationIndex::haystack(int pass, std::string_view device_path) {
    if (pass == 0) return device_path.substr(device_path.size() - std::min(device_path.size(), kOwnFunctionTail));
    return device_path.substr(0, kPathHead);
}

SlotLocationIndex::Match SlotLocationIndex::find(int pass, std::string_view device_path) const {
    const TextLocations found(haystack(pass, device_path));
    const std::vector<bool> *skip = in_segment_0(device_path) ? &other_segment_ : nullptr;
    const Level *levels = pass == 0 ? kPass0 : kPass1;
    size_t level_count = pass == 0 ? std::size(kPass0) : std::size(kPass1);
    for (size_t l = 0; l < level_count; ++l) {
        const PatternSet &set = sets_[set_of(levels[l])];
        int32_t first = -1;
        for (uint64_t key : found.keys(levels[l].parts)) {
            int32_t slot = set.first_slot(key, skip);
            if (slot >= 0 && (first < 0 || slot < first)) first = slot;
        }
        if (first >= 0) return {first, levels[l].number};
    }
    return {};
}

int32_t match_port_to_slot(velm::Machine &machine, uint32_t index, const SlotLocationIndex &slots,
                           PciSubsystemIds &subsystem_ids) {
    if (index >= machine.ports.size()) return 0;
    eth_device_entry &port = machine.ports[index];
    // A paravirtual device below its PCI function ("0000:00:05.0/virtio0")
    // sits where that function sits, as its location and IDs are the
    // function's: pass 0 must see the function's name at the path's end.
    std::string_view path(port.device_path);
    if (!port.is_usb) path = SlotLocationIndex::function_path(path);

    int32_t is_rxm_z338 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        is_rxm_z338 = identify_rxm_z338(machine, index, subsystem_ids);
        // A USB interface sits in no slot, unless it is part of that module.
        if (is_rxm_z338 == 0 && port.is_usb) return is_rxm_z338;

        SlotLocationIndex::Match match = slots.find(pass, path);
        if (match.slot < 0) continue;
        record_match(port, machine.slots[static_cast<size_t>(match.slot)], pass, level_of(pass, match.level),
                     SlotLocationIndex::haystack(pass, path));
        return is_rxm_z338;
    }
    return is_rxm_z338;
}

int32_t match_port_to_slot(velm::Machine &machine, uint32_t index) {
    SlotLocationIndex slots(machine.slots);
    PciSubsystemIds subsystem_ids;
    return match_port_to_slot(machine, index, slots, subsystem_ids);
}
