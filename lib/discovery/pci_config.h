#pragma once

// Readers of PCI configuration space as sysfs shows it: one binary file per
// function. Paths are machine paths ("/sys/..."); each reader opens its file
// below the system root, reads only bytes the file holds, and closes it.

#include <cstddef>
#include <cstdint>

#include "libvelm.h"

// "Not found in configuration space" (also: the bytes are not in the file).
inline constexpr velm_status kNotInConfigSpace = -1;

// The first 256 bytes of a function's config file (fewer when the file is
// shorter), read with one open: every field the readers below use lies in
// them, and sysfs reads configuration space from the device for each read.
class PciConfigSpace {
public:
    explicit PciConfigSpace(const char *config_path);
    // Whether the file could be opened.
    explicit operator bool() const { return opened_; }
    // Exactly `n` bytes at `offset`, or false: a short file does not stand in
    // for the bytes it lacks.
    bool read(size_t offset, uint8_t *out, size_t n) const;

private:
    static constexpr size_t kSize = 256;
    uint8_t bytes_[kSize] = {};
    size_t size_ = 0;
    bool opened_ = false;
};

// The offset of capability `capability_id` in the capability list: 0 and
// `*offset` set; VELM_ERR_OPEN_FILE; or kNotInConfigSpace (`*offset` 0).
velm_status get_pcie_capability_offset(const char *config_path, uint8_t capability_id, uint8_t *offset);

// The subsystem vendor and device ID: at 0x2C for an ordinary header, behind
// capability 0x0D for a bridge. Both outputs are kIdNotRead unless read.
// 0, VELM_ERR_OPEN_FILE, or kNotInConfigSpace.
velm_status get_pcie_subsystem_vendor_id_device_id(const char *config_path, uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);
// The same from a config file read already; `config_path` names it in messages.
velm_status get_pcie_subsystem_vendor_id_device_id(const PciConfigSpace &config, const char *config_path,
                                                   uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id);

// The same for the function at bus, device, function location[0..2].
velm_status read_PCI_subsystem_vendor_id_device_id(const uint8_t location[3], uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);

// The subsystem IDs that read_PCI_subsystem_vendor_id_device_id gives, each
// function read once: the port scan asks for every function above every
// port, and the ports of a module or a board share most of them. Lives for
// one scan; the IDs are kept, not the readers' results.
class PciSubsystemIds {
public:
    void read(const uint8_t location[3], uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id);
    // IDs read from the function's config file by another of its paths.
    void remember(const uint8_t location[3], uint32_t subsystem_vendor_id, uint32_t subsystem_device_id);

private:
    struct Entry {
        uint32_t key;  // bus, device and function + 1; 0 for a free entry
        uint32_t subsystem_vendor_id;
        uint32_t subsystem_device_id;
    };
    // The entry of the location, taken now if it was free; null once three
    // quarters are taken: further functions are then read every time.
    Entry *entry(const uint8_t location[3], bool &is_new);

    static constexpr int kEntryBits = 10;
    static constexpr uint32_t kEntries = 1u << kEntryBits;
    Entry entries_[kEntries] = {};
    uint32_t used_ = 0;
};
