#include "smbios/entry_point.h"

#include <cinttypes>
#include <cstring>

#include "text/messages.h"

namespace {

uint64_t little_endian(const uint8_t *bytes, size_t count) {
    uint64_t value = 0;
    // Runs from the last byte to the first, so 34 12 gives 0x1234 on any host.
    for (size_t i = count; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

// Sets `bytes[at]` so that bytes[first] to bytes[last] sum to 0.
void fix_checksum(std::string &bytes, size_t at, size_t first, size_t last) {
    bytes[at] = 0;
    uint8_t sum = byte_sum(reinterpret_cast<const uint8_t *>(bytes.data()), first, last);
    bytes[at] = static_cast<char>(static_cast<uint8_t>(0x100 - sum));
}

}  // namespace

uint8_t byte_sum(const uint8_t *bytes, size_t first, size_t last) {
    uint8_t sum = 0;
    for (size_t i = first; i <= last; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

velm_status check_entry_point(const uint8_t *candidate, size_t size, const uint8_t **entry_v2,
                              const uint8_t **entry_v3) {
    *entry_v2 = nullptr;
    *entry_v3 = nullptr;
    if (size >= kEntryPointV2Size && std::memcmp(candidate, "_SM_", 4) == 0) {
        *entry_v2 = candidate;
        if (byte_sum(candidate, 0x00, 0x1E) != 0) {
            velm::error_line("SMBIOS entry point structure checksum is NOT 0!\n");
            return VELM_ERR_SMBIOS_CHECKSUM;
        }
        if (byte_sum(candidate, 0x10, 0x1E) != 0) {
            velm::error_line("SMBIOS entry point structure intermediate checksum is NOT 0!\n");
            return VELM_ERR_SMBIOS_CHECKSUM;
        }
        return VELM_OK;
    }
    if (size >= kEntryPointV3Size && std::memcmp(candidate, "_SM3_", 5) == 0) {
        *entry_v3 = candidate;
        if (byte_sum(candidate, 0x00, 0x17) != 0) {
            velm::error_line("SMBIOS3 entry point structure checksum is NOT 0!\n");
            return VELM_ERR_SMBIOS_CHECKSUM;
        }
        return VELM_OK;
    }
    return kSmbiosNotFound;
}

// `entry_v2` wins when both are given; when it is null, `entry_v3` must not be.
StructureTable read_structure_table(const uint8_t *entry_v2, const uint8_t *entry_v3) {
    StructureTable table{};
    if (entry_v2 != nullptr) {
        velm::debug_line("entry_v2\n");
        table.address = little_endian(entry_v2 + 0x18, 4);
        table.length = static_cast<uint32_t>(little_endian(entry_v2 + 0x16, 2));
    } else {
        velm::debug_line("entry_v3\n");
        table.address = little_endian(entry_v3 + 0x10, 8);
        table.length = static_cast<uint32_t>(little_endian(entry_v3 + 0x0C, 4));
    }
    velm::debug_line("structure table lenght: %" PRIu32 "\n", table.length);
    velm::debug_line("structure table address: %" PRIx64 "\n", table.address);
    return table;
}

std::string entry_point_for_table_file(std::string entry) {
    if (entry.size() >= kEntryPointV2Size && entry.compare(0, 4, "_SM_") == 0) {
        for (size_t i = 0x18; i < 0x1C; ++i) entry[i] = 0;
        // The order matters: byte 0x15 lies inside the range of the whole checksum, so it must be
        // final before byte 0x04 is computed.
        fix_checksum(entry, 0x15, 0x10, 0x1E);
        fix_checksum(entry, 0x04, 0x00, 0x1E);
    } else if (entry.size() >= kEntryPointV3Size && entry.compare(0, 5, "_SM3_") == 0) {
        for (size_t i = 0x10; i < 0x18; ++i) entry[i] = 0;
        fix_checksum(entry, 0x05, 0x00, 0x17);
    }
    return entry;
}
