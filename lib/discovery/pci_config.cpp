#include "discovery/pci_config.h"

#include <cstdio>
#include <cstring>

#include "lifecycle/messages.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::debug_line;

constexpr long kStatusLow = 0x06;
constexpr uint8_t kStatusCapabilityList = 0x10;
constexpr long kHeaderType = 0x0E;
constexpr long kSubsystemIds = 0x2C;
constexpr long kCapabilityPointer = 0x34;
constexpr uint8_t kBridgeSubsystemCapability = 0x0D;
// A chain longer than this loops; real lists hold a handful of entries.
constexpr int kMaxCapabilities = 64;

// Exactly `n` bytes at `offset`, or false: a short file does not stand in
// for the bytes it lacks.
bool read_bytes(FILE *stream, long offset, uint8_t *out, size_t n) {
    if (std::fseek(stream, offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, stream) == n;
}

uint32_t le16(const uint8_t *b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }

// "/sys/bus/pci/devices/0000:bb:dd.f/config"
void config_path_of(const uint8_t location[3], char (&path)[64]) {
    velm::text::format_text(path, sizeof path, "/sys/bus/pci/devices/0000:%.2x:%.2x.%.1x/config", location[0],
                            location[1], location[2]);
}

}  // namespace

velm_status get_pcie_capability_offset(const char *config_path, uint8_t capability_id, uint8_t *offset) {
    if (config_path == nullptr || offset == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *offset = 0;
    velm::sys::File file(velm::sys::machine_path(config_path), "rb");
    if (!file) {
        debug_line("can't open name %s\n", config_path);
        return VELM_ERR_OPEN_FILE;
    }
    uint8_t status = 0;
    if (!read_bytes(file.get(), kStatusLow, &status, 1) || (status & kStatusCapabilityList) == 0) {
        debug_line("Not support capabilities list, Can't find capability id %x in PCIE config space \n", capability_id);
        return kNotInConfigSpace;
    }
    uint8_t pointer = 0;
    if (read_bytes(file.get(), kCapabilityPointer, &pointer, 1)) pointer &= 0xFC;
    if (pointer == 0) {
        debug_line("No capabilities list, Can't find capability id %x in PCIE config space \n", capability_id);
        return kNotInConfigSpace;
    }
    debug_line("offset %2x\n", pointer);
    for (int examined = 0; pointer != 0 && examined < kMaxCapabilities; ++examined) {
        uint8_t entry[2];
        if (!read_bytes(file.get(), pointer, entry, sizeof entry)) break;
        debug_line("capa id %2x at offset %2x\n", entry[0], pointer);
        if (entry[0] == capability_id) {
            *offset = pointer;
            break;
        }
        pointer = entry[1] & 0xFC;
    }
    if (*offset != 0) return VELM_OK;
    debug_line("Can't find capability id %x in PCIE config space \n", capability_id);
    return kNotInConfigSpace;
}

velm_status get_pcie_subsystem_vendor_id_device_id(const char *config_path, uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    if (config_path == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    velm::sys::File file(velm::sys::machine_path(config_path), "rb");
    if (!file) {
        debug_line("can't open name %s\n", config_path);
        return VELM_ERR_OPEN_FILE;
    }
    uint8_t header_type = 0;
    if (!read_bytes(file.get(), kHeaderType, &header_type, 1)) return kNotInConfigSpace;
    long at = kSubsystemIds;
    if ((header_type & 0x7F) != 0) {
        uint8_t capability = 0;
        if (get_pcie_capability_offset(config_path, kBridgeSubsystemCapability, &capability) != VELM_OK) {
            debug_line("Can't find subsystem id in PCIE type %d config space \n", header_type);
            return kNotInConfigSpace;
        }
        at = static_cast<uint8_t>(capability + 4);
    }
    uint8_t ids[4];
    if (!read_bytes(file.get(), at, ids, sizeof ids)) return kNotInConfigSpace;
    *subsystem_vendor_id = le16(ids);
    *subsystem_device_id = le16(ids + 2);
    return VELM_OK;
}

velm_status read_PCI_subsystem_vendor_id_device_id(const uint8_t location[3], uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    if (location == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    char path[64];
    config_path_of(location, path);
    return get_pcie_subsystem_vendor_id_device_id(path, subsystem_vendor_id, subsystem_device_id);
}

extern "C" velm_status read_PCI_data(const uint8_t location[3], uint8_t offset, uint32_t *value) {
    if (location == nullptr || value == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *value = 0xFFFFFFFFu;
    char path[64];
    config_path_of(location, path);
    velm::sys::File file(velm::sys::machine_path(path), "rb");
    if (!file) {
        velm::error_line("Can't open %s.\n", path);
        return kNotInConfigSpace;
    }
    uint8_t bytes[4];
    if (!read_bytes(file.get(), offset, bytes, sizeof bytes)) return kNotInConfigSpace;
    std::memcpy(value, bytes, sizeof bytes);
    return VELM_OK;
}
