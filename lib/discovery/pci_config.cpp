#include "discovery/pci_config.h"

#include <fcntl.h>

#include <cstring>
#include <string>
#include <utility>

#include "discovery/net_class.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/tables.h"
#include "text/fixed_text.h"
#include "text/joined.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

constexpr size_t kStatusLow = 0x06;
constexpr uint8_t kStatusCapabilityList = 0x10;
constexpr size_t kHeaderType = 0x0E;
constexpr size_t kSubsystemIds = 0x2C;
constexpr size_t kCapabilityPointer = 0x34;
constexpr uint8_t kBridgeSubsystemCapability = 0x0D;
// Its header, a reserved word, then the subsystem vendor and device ID.
constexpr size_t kBridgeSubsystemFields = 4;
constexpr size_t kBridgeSubsystemSize = 8;
// A chain longer than this loops; real lists hold a handful of entries.
constexpr int kMaxCapabilities = 64;

// Configuration space is little-endian; putting the value together from bytes gives the same
// result on any host.
uint32_t le16(const uint8_t *b) { return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8; }

// "0000:bb:dd.f", the function's name in sysfs.
velm::text::FixedText &add_function_name(velm::text::FixedText &text, const uint8_t location[3]) {
    return text.add("0000:").hex(location[0], 2).add(":").hex(location[1], 2).add(".").hex(location[2], 1);
}

void function_name_of(const uint8_t location[3], char (&name)[16]) {
    velm::text::FixedText text(name);
    add_function_name(text, location);
}

// "/sys/bus/pci/devices/0000:bb:dd.f/config"
void config_path_of(const uint8_t location[3], char (&path)[64]) {
    velm::text::FixedText text(path);
    add_function_name(text.add("/sys/bus/pci/devices/"), location).add("/config");
}

velm::sys::Descriptor open_config(const char *config_path) {
    return velm::sys::open_input(AT_FDCWD, velm::sys::machine_path(config_path).c_str(),
                                 velm::sys::InputKind::attribute);
}

// Walks the linked list of capabilities, each entry starting with its ID and the offset of the
// next. If 0x34 holds 0x50, the entry there is {0x01, 0x70} and the one at 0x70 starts with 0x0D,
// a search for 0x0D gives 0x70. Offset 0 lies in the header, so it can serve as both end of list
// and "not found".
velm_status capability_offset(PciConfigSpace &config, uint8_t capability_id, uint8_t *offset) {
    *offset = 0;
    uint8_t status = 0;
    if (!config.read(kStatusLow, &status, 1) || (status & kStatusCapabilityList) == 0) {
        debug_line("Not support capabilities list, Can't find capability id %x in PCIE config space \n", capability_id);
        return kNotInConfigSpace;
    }
    uint8_t pointer = 0;
    // The low two bits of a list pointer are reserved and masked off. When the read fails, the
    // pointer stays 0 and counts as an empty list.
    if (config.read(kCapabilityPointer, &pointer, 1)) pointer &= 0xFC;
    if (pointer == 0) {
        debug_line("No capabilities list, Can't find capability id %x in PCIE config space \n", capability_id);
        return kNotInConfigSpace;
    }
    debug_line("offset %2x\n", pointer);
    for (int examined = 0; pointer != 0 && examined < kMaxCapabilities; ++examined) {
        uint8_t entry[2];
        // The masked pointer is at most 0xFC, so the two bytes stay within the 256; only a short
        // file makes this fail, and the walk then ends as not found.
        if (!config.read(pointer, entry, sizeof entry)) break;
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

}  // namespace

PciConfigSpace::PciConfigSpace(const char *config_path) : fd_(open_config(config_path)) {}

void PciConfigSpace::load(size_t d) {
    uint64_t bit = uint64_t{1} << d;
    if ((loaded_ & bit) != 0) return;
    // Marked before the read, so a dword that came back short is not asked for again.
    loaded_ |= bit;
    size_t at = d * 4;
    // Past the end a read found, the file gives nothing more.
    if (at >= end_) return;
    size_t got = velm::sys::read_at(fd_.get(), bytes_ + at, 4, static_cast<long long>(at));
    // A 64-byte file asked for the dword at 0x40 gives 0 bytes and sets end_ to 64. From then on
    // higher dwords are skipped without touching the file.
    if (got < 4) end_ = at + got;
}

bool PciConfigSpace::read(size_t offset, uint8_t *out, size_t n) {
    // The offset is compared first so that kSize - offset cannot wrap, and offset + n is not
    // formed until both are known to be in range.
    if (!fd_ || n == 0 || offset > kSize || n > kSize - offset) return false;
    // Loads every dword the range touches: 4 bytes at 0x2E span dwords 11 and 12, one byte at 0x0E
    // only dword 3.
    for (size_t d = offset / 4; d * 4 < offset + n; ++d) load(d);
    // Tested after the loads, since one of them may just have lowered end_.
    if (offset + n > end_) return false;
    std::memcpy(out, bytes_ + offset, n);
    return true;
}

velm_status get_pcie_capability_offset(const char *config_path, uint8_t capability_id, uint8_t *offset) {
    if (config_path == nullptr || offset == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *offset = 0;
    PciConfigSpace config(config_path);
    if (!config) {
        debug_line("can't open name %s\n", config_path);
        return VELM_ERR_OPEN_FILE;
    }
    return capability_offset(config, capability_id, offset);
}

velm_status get_pcie_subsystem_vendor_id_device_id(const char *config_path, uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    if (config_path == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    PciConfigSpace config(config_path);
    return get_pcie_subsystem_vendor_id_device_id(config, config_path, subsystem_vendor_id, subsystem_device_id);
}

velm_status get_pcie_subsystem_vendor_id_device_id(PciConfigSpace &config, const char *config_path,
                                                   uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    if (!config) {
        debug_line("can't open name %s\n", config_path != nullptr ? config_path : "");
        return VELM_ERR_OPEN_FILE;
    }
    uint8_t header_type = 0;
    if (!config.read(kHeaderType, &header_type, 1)) return kNotInConfigSpace;
    size_t at = kSubsystemIds;
    // Bit 7 only marks a multi-function device, so 0x80 is still an ordinary header, while 0x81
    // takes the bridge branch.
    if ((header_type & 0x7F) != 0) {
        // A capability at 0xF8 ends exactly at 256 and is accepted; one at 0xFC would end at 260
        // and is refused.
        uint8_t capability = 0;
        // A capability whose fields would reach past the list's 256 bytes
        // is not read: in 8 bits its fields would wrap to the header's IDs.
        if (capability_offset(config, kBridgeSubsystemCapability, &capability) != VELM_OK ||
            capability + kBridgeSubsystemSize > PciConfigSpace::kSize) {
            debug_line("Can't find subsystem id in PCIE type %d config space \n", header_type);
            return kNotInConfigSpace;
        }
        at = capability + kBridgeSubsystemFields;
    }
    uint8_t ids[4];
    // Both IDs come from a single read and are stored only after it succeeds, so the caller does
    // not get one without the other.
    if (!config.read(at, ids, sizeof ids)) return kNotInConfigSpace;
    *subsystem_vendor_id = le16(ids);
    *subsystem_device_id = le16(ids + 2);
    return VELM_OK;
}

velm_status read_PCI_subsystem_vendor_id_device_id(const uint8_t location[3], uint32_t *subsystem_vendor_id,
                                                   uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    // Checked after the outputs are set, so a null location also leaves them at kIdNotRead.
    if (location == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    char path[64];
    config_path_of(location, path);
    return get_pcie_subsystem_vendor_id_device_id(path, subsystem_vendor_id, subsystem_device_id);
}

PciSubsystemIds::Entry *PciSubsystemIds::entry(const uint8_t location[3], bool &is_new) {
    uint32_t key = (static_cast<uint32_t>(location[0]) << 16 | static_cast<uint32_t>(location[1]) << 8 | location[2]) + 1;
    // Fibonacci hashing: the top bits of the product mix bus, device and function.
    uint32_t at = (key * 2654435761u) >> (32 - kEntryBits);
    while (entries_[at].key != 0 && entries_[at].key != key) at = (at + 1) % kEntries;
    is_new = entries_[at].key == 0;
    if (is_new) {
        // The limit is 768 of 1024 entries. The free quarter guarantees that the probe loop ends.
        // Locations already stored are still found when it is reached; a new one gets null, with
        // is_new left true.
        if (used_ >= kEntries / 4 * 3) return nullptr;
        entries_[at].key = key;
        ++used_;
    }
    return &entries_[at];
}

void PciSubsystemIds::read(const uint8_t location[3], uint32_t *subsystem_vendor_id, uint32_t *subsystem_device_id) {
    // An empty directory skips the attempt to open the file below the port's own path.
    read({}, location, subsystem_vendor_id, subsystem_device_id);
}

void PciSubsystemIds::read(std::string_view function_dir, const uint8_t location[3], uint32_t *subsystem_vendor_id,
                           uint32_t *subsystem_device_id) {
    if (location == nullptr || subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) {
        read_PCI_subsystem_vendor_id_device_id(location, subsystem_vendor_id, subsystem_device_id);
        return;
    }
    bool is_new = false;
    Entry *known = entry(location, is_new);
    if (known != nullptr && !is_new) {
        *subsystem_vendor_id = known->subsystem_vendor_id;
        *subsystem_device_id = known->subsystem_device_id;
        return;
    }
    // The directory is the function's own when it bears its name: the same
    // file that /sys/bus/pci/devices/<name> leads to. A path from the root
    // (no link the kernel writes) is not followed, and where the directory
    // holds no config file the function is read by its name.
    char name[16];
    function_name_of(location, name);
    size_t slash = function_dir.rfind('/');
    std::string_view last = slash == std::string_view::npos ? function_dir : function_dir.substr(slash + 1);
    velm::sys::Descriptor own;
    if (!function_dir.empty() && function_dir.front() != '/' && last == name) {
        own = velm::discovery::open_in_net_class(velm::text::joined({function_dir, "/config"}),
                                                 velm::sys::InputKind::attribute);
    }
    if (own) {
        char path[64];
        config_path_of(location, path);
        PciConfigSpace config(std::move(own));
        get_pcie_subsystem_vendor_id_device_id(config, path, subsystem_vendor_id, subsystem_device_id);
    } else {
        read_PCI_subsystem_vendor_id_device_id(location, subsystem_vendor_id, subsystem_device_id);
    }
    if (known != nullptr) {
        known->subsystem_vendor_id = *subsystem_vendor_id;
        known->subsystem_device_id = *subsystem_device_id;
    }
}

void PciSubsystemIds::remember(const uint8_t location[3], uint32_t subsystem_vendor_id,
                               uint32_t subsystem_device_id) {
    bool is_new = false;
    // When the table is full the IDs are dropped, and a later read() goes to the file.
    Entry *known = location != nullptr ? entry(location, is_new) : nullptr;
    // A function read already keeps what was read first.
    if (known == nullptr || !is_new) return;
    known->subsystem_vendor_id = subsystem_vendor_id;
    known->subsystem_device_id = subsystem_device_id;
}

// Reads four bytes at any 8-bit offset, aligned or not. After the null check the value is all ones
// unless the read succeeds. A file that cannot be opened gives kNotInConfigSpace, not
// VELM_ERR_OPEN_FILE as in the ID readers.
extern "C" velm_status read_PCI_data(const uint8_t location[3], uint8_t offset, uint32_t *value) {
    if (location == nullptr || value == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *value = 0xFFFFFFFFu;
    char path[64];
    config_path_of(location, path);
    velm::sys::Descriptor config = open_config(path);
    if (!config) {
        velm::error_line("Can't open %s.\n", path);
        return kNotInConfigSpace;
    }
    // Just the four bytes asked for: each read of the file reads the device.
    uint8_t bytes[4];
    // There is no 256-byte limit here: offset 0xFE needs the bytes up to 0x101, so it succeeds
    // only where the file is longer.
    if (velm::sys::read_at(config.get(), bytes, sizeof bytes, offset) != sizeof bytes) return kNotInConfigSpace;
    // The bytes are copied in file order, so the value follows the host: 86 80 72 15 becomes
    // 0x15728086 on a little-endian machine.
    std::memcpy(value, bytes, sizeof bytes);
    return VELM_OK;
}
