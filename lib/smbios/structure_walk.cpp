#include "smbios/structure_walk.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "smbios/entry_point.h"
#include "smbios/slot_record.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

// The table's bytes as the walk sees them: zero at and beyond the limit.
class TableBytes {
public:
    TableBytes(const uint8_t *table, uint32_t limit) : table_(table), limit_(limit) {}
    uint8_t operator[](uint64_t at) const { return at < limit_ ? table_[at] : 0; }
    uint64_t limit() const { return limit_; }
    const uint8_t *data() const { return table_; }

private:
    const uint8_t *table_;
    uint64_t limit_;
};

// A type 9 or 41 structure as the walk found it.
struct FoundRecord {
    uint64_t offset;
    uint64_t length;  // its formatted part and its strings
    uint8_t formatted_length;
    uint8_t type;
};

void record_structure(std::vector<smbios_slot_entry> &slots, const TableBytes &bytes, uint64_t offset, uint64_t length,
                      uint8_t formatted_length, uint8_t type) {
    smbios_slot_entry &slot = slots.emplace_back();

    // Only bytes the table holds are copied; the fields below read the
    // copy, so a short structure gives zeros rather than a neighbour's bytes.
    uint64_t present = offset < bytes.limit() ? bytes.limit() - offset : 0;
    size_t copied = static_cast<size_t>(std::min<uint64_t>({length, kSlotRawSize, present}));
    if (copied > 0) slot.raw.assign(bytes.data() + offset, bytes.data() + offset + copied);
    slot.raw_length = static_cast<uint8_t>(length & 0xFF);

    // A record too short for its bus address has none: the bytes at those
    // offsets are its strings. Such an entry keeps 00:00.0 and matches no port.
    velm::smbios::RecordLocation at = velm::smbios::read_record_location(slot.raw.data(), copied, type);
    slot.address = at.address;
    slot.segment = at.segment;
    slot.bus = at.bus;
    slot.dev = at.dev;
    slot.fun = at.fun;
    slot.from_smbios = 1;
    slot.name_string_index = velm::smbios::raw_byte(slot, 0x04);
    velm::text::copy_text(slot.slot_name,
                          velm::smbios::nth_string(slot.raw.data(), copied, formatted_length, slot.name_string_index));
    slot.type = type;
}

}  // namespace

velm_status walk_structure_table(const uint8_t *table, uint32_t limit, std::vector<smbios_slot_entry> &slots) {
    slots.clear();
    TableBytes bytes(table, limit);
    // The slot records are found first and copied once the walk is over, so
    // that the table is made once at its size rather than grown by doubling.
    std::vector<FoundRecord> found;
    auto record_found = [&] {
        slots.reserve(found.size());
        for (const FoundRecord &r : found) record_structure(slots, bytes, r.offset, r.length, r.formatted_length, r.type);
    };
    uint64_t offset = 0;
    while (offset < bytes.limit()) {
        uint8_t type = bytes[offset];
        uint8_t formatted_length = bytes[offset + 1];
        debug_line("type %d\n", type);
        debug_line("str_offset 0x%.2x\n", formatted_length);

        // The string set ends at the first pair of zero bytes.
        uint64_t j = 0;
        for (;; ++j) {
            uint64_t first = offset + formatted_length + j;
            if (bytes[first] == 0 && bytes[first + 1] == 0) break;
            if (first + 1 >= bytes.limit()) {
                velm::error_line("SMBIOS structure abnormal! NO valid slot name and panel name can be shown!\n");
                record_found();  // the records before it are kept
                return kSmbiosNotFound;
            }
        }
        uint64_t length = formatted_length + j + 2;
        debug_line("j 0x%.2" PRIx64 "\n", j);

        if (type == kSmbiosSystemSlot || type == kSmbiosOnboardDevice) {
            found.push_back({offset, length, formatted_length, type});
        }
        debug_line("length 0x%.2" PRIx64 "\n", length);
        offset += length;
    }
    record_found();
    debug_line("sum %" PRIu64 "\n", offset);
    if (offset > bytes.limit()) {
        debug_line("WARNING:sum %" PRIu64 " is bigger than table_len %" PRIu32 "!\n", offset, limit);
    }
    return VELM_OK;
}
