#pragma once

// Readers of PCI configuration space as sysfs shows it: one binary file per
// function. Reading that file reads the device, each dword costing tens of
// microseconds, so only the dwords a field lies in are read (pread at the
// field's dword), each at most once per open file. Paths are machine paths
// ("/sys/..."); each reader opens its file below the system root.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "libvelm.h"
#include "modules/function_subsystem_ids.h"
#include "sys/handles.h"

// "Not found in configuration space" (also: the bytes are not in the file).
inline constexpr velm_status kNotInConfigSpace = -1;

// A function's config file, open: the first 256 bytes (the header and the
// capability list) read dword by dword as fields are asked for, and kept.
class PciConfigSpace {
public:
    // Opens the machine path `config_path`.
    explicit PciConfigSpace(const char *config_path);
    // Takes a config file opened already (empty: it could not be opened).
    explicit PciConfigSpace(velm::sys::Descriptor fd) : fd_(std::move(fd)) {}
    PciConfigSpace(const PciConfigSpace &) = delete;
    PciConfigSpace &operator=(const PciConfigSpace &) = delete;

    // Whether the file could be opened.
    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Exactly `n` bytes at `offset`, or false: a short file does not stand in
    // for the bytes it lacks, and nothing past the 256 bytes is read.
    bool read(size_t offset, uint8_t *out, size_t n);

    static constexpr size_t kSize = 256;

private:
    static_assert(kSize / 4 <= 64, "one bit per dword");
    // Reads dword `d` unless it was read (or lies past the file's end).
    void load(size_t d);

    velm::sys::Descriptor fd_;
    uint8_t bytes_[kSize] = {};
    uint64_t loaded_ = 0;  // one bit per dword read
    size_t end_ = kSize;   // where the file ended, as far as a read found
};

// The offset of capability `capability_id` in the capability list: 0 and
// `*offset` set; VELM_ERR_OPEN_FILE; or kNotInConfigSpace (`*offset` 0).
velm_status get_pcie_capability_offset(const char *config_path, uint8_t capability_id, uint8_t *offset);

// The subsystem vendor and device ID: at 0x2C for an ordinary header, behind
// capability 0x0D for a bridge (not read when the capability's fields would
// reach past the 256 bytes). Both outputs are kIdNotRead unless read.
// 0, VELM_ERR_OPEN_FILE, or kNotInConfigSpace.
velm_status get_pcie_subsystem_vendor_id_device_id(const char *config_path, uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);
// The same from a config file open already; `config_path` names it in messages.
velm_status get_pcie_subsystem_vendor_id_device_id(PciConfigSpace &config, const char *config_path,
                                                   uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id);

// The same for the function at bus, device, function location[0..2].
velm_status read_PCI_subsystem_vendor_id_device_id(const uint8_t location[3], uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id);

// The subsystem IDs that read_PCI_subsystem_vendor_id_device_id gives, each
// function read once: the port scan asks for every function above every
// port, and the ports of a module or a board share most of them. Lives for
// one scan; the IDs are kept, not the readers' results.
class PciSubsystemIds final : public FunctionSubsystemIds {
public:
    void read(const uint8_t location[3], uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id);
    // The same for a function that a port's device path passes through:
    // `function_dir` is that path up to the function's own directory (as the
    // port's link gives it, relative to /sys/class/net). Its config file is
    // opened there, where the path was walked already, when the directory
    // bears the function's name; otherwise as read() opens it.
    void read(std::string_view function_dir, const uint8_t location[3], uint32_t *subsystem_vendor_id,
              uint32_t *subsystem_device_id) override;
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
