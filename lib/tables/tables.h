#pragma once

// The entries a machine holds: its ports and its slot records (owned by
// velm::Machine, tables/machine.h).
// Text fields hold what was read, cut where the fixed fields of the output
// formats have always cut them (kNameSize - 1 bytes for a name).

#include <cstdint>
#include <string>
#include <vector>

#include "text/bounded_copy.h"

// A name field: the size copy_text cuts a table text to by default.
inline constexpr int kNameSize = static_cast<int>(velm::text::kTextFieldSize);
inline constexpr int kDevicePathSize = 512;
inline constexpr int kMacAddressSize = 18;
inline constexpr int kPhysfnSize = 16;
inline constexpr int kMaxListedModels = 3;
inline constexpr int kMaxSlotDeviceIds = 4;
inline constexpr int kSlotRawSize = 1024;

// An ID at or above this value was not read; reports print "N/A".
inline constexpr uint32_t kIdNotRead = 0x10000;
// A function number of 255 means the port has no PCI location.
inline constexpr uint8_t kNoPciLocation = 255;
// Segment 255: no bypass segment number.
inline constexpr uint8_t kNoSegment = 255;

// Feature codes of ports and catalogue rows.
enum FeatureCode : uint8_t {
    FEATURE_NONE = 0,
    FEATURE_POE = 1,
    FEATURE_A_BYPASS = 2,
    FEATURE_L_BYPASS = 4,
    FEATURE_NA = 8,
    FEATURE_NCSI = 16,
    FEATURE_1PPS = 32,
    FEATURE_NCSI_1PPS = 48,
    FEATURE_A_BYPASS_I2C = 64,
};
// Set on top of a port's code when the configuration file disagreed with the catalogue.
inline constexpr uint8_t kFeatureMismatch = 0x80;

// SMBIOS record types of slot entries.
inline constexpr uint8_t kSmbiosSystemSlot = 9;
inline constexpr uint8_t kSmbiosOnboardDevice = 41;

struct eth_device_entry {
    std::string eth_name;
    uint8_t bus = 0;
    uint8_t dev = 0;
    uint8_t fun = 0;
    std::string slot_name;
    std::string panel_name;
    std::string model;
    uint8_t feature = 0;
    uint8_t bypass_control = 0;
    std::string device_path;  // at most kDevicePathSize - 1 bytes
    // The link's target was device_path, "/net/" and the name, device_path
    // of the kernel's form: the device's files are opened by that path.
    bool device_path_walkable = false;
    uint32_t vendor_id = 0;
    uint32_t device_id = 0;
    uint32_t subsystem_vendor_id = 0;
    uint32_t subsystem_device_id = 0;
    std::string mac_address;  // at most kMacAddressSize - 1 bytes
    uint8_t smbios_type = 0;
    uint8_t bus_order = 0;
    uint8_t seg = 0;
    std::string listed_models[kMaxListedModels];
    uint8_t listed_model_number = 0;
    bool is_usb = false;
    char bypass_type = 0;
    uint8_t bypass_bus = 0;
    uint8_t bypass_mux1 = 0;
    uint8_t bypass_mux2 = 0;
    uint8_t bypass_mcu_segment = 0;
    // An SR-IOV virtual function: its physical function's PCI slot name
    // ("0000:01:00.0", from the VF's physfn link); empty for any other port.
    std::string physfn;
    uint16_t vf_index = 0;  // N of the physical function's virtfnN link to it

    bool operator==(const eth_device_entry &) const = default;
};

// Whether a slot entry names a PCI location. Entries of the slot override
// file and of the configuration always do; an SMBIOS record may not.
enum SlotAddress : uint8_t {
    SLOT_ADDRESS_KNOWN = 0,
    SLOT_ADDRESS_TOO_SHORT = 1,      // the record ends before its bus and device/function bytes
    SLOT_ADDRESS_NOT_AVAILABLE = 2,  // bus FFh and device/function FFh in segment FFFFh or 00FFh
};

struct smbios_slot_entry {
    // An SMBIOS record's bytes as the walk took them (at most kSlotRawSize);
    // read through slot_record.h, which gives 0 past them.
    std::vector<uint8_t> raw;
    uint8_t raw_length = 0;
    uint8_t bus = 0;
    uint8_t dev = 0;
    uint8_t fun = 0;
    uint8_t type = 0;
    uint8_t name_string_index = 0;
    std::string slot_name;
    std::string source_slot_name;
    std::string module_model;
    uint8_t module_feature = 0;
    uint8_t match_count = 0;
    uint32_t vendor_id = 0;
    uint32_t device_ids[kMaxSlotDeviceIds] = {};
    // Ports per device ID: any number of them.
    uint32_t device_id_counts[kMaxSlotDeviceIds] = {};
    uint8_t device_id_number = 0;
    std::string smbios_path;
    // The PCI segment group of the location; only ports in segment 0 are
    // told apart by location, so a record elsewhere matches none of them.
    uint16_t segment = 0;
    uint8_t address = 0;       // SlotAddress: no port matches an entry without a location
    uint8_t from_smbios = 0;   // 1: walked from an SMBIOS table, whose bytes `raw` holds
    uint8_t name_joined = 0;   // 1: an earlier system slot of the same name took this entry's name
    uint32_t joined_into = 0;  // the index of that slot

    bool operator==(const smbios_slot_entry &) const = default;
};

// The counts velm_open makes last (pipeline/system_counts.cpp).
struct system_environment_info {
    uint32_t onboard_number = 0;
    uint32_t slot_number = 0;
};
