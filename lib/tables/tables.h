#pragma once

// Everything the library learns about the machine: the port table, the slot
// table, the module catalogue and the counters. Fixed-size process-wide
// arrays, each filled from index 0; velm_open clears and rebuilds them.
//
// Entries past a table's count are never read, and every writer zeroes an
// entry before it fills one, so the tables behave as if all entries past the
// counts were zero. An open clears only what the previous one filled: the
// tables' untouched pages are never brought in.

#include <cstdint>

inline constexpr int kMaxPorts = 512;
inline constexpr int kMaxSlots = 512;
inline constexpr int MAXIMUM_DEVICE_MAPPING_NUMBER = 150;
inline constexpr int kNameSize = 256;
inline constexpr int kDevicePathSize = 512;
inline constexpr int kMacAddressSize = 18;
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
    char eth_name[kNameSize];
    uint8_t bus;
    uint8_t dev;
    uint8_t fun;
    char slot_name[kNameSize];
    char panel_name[kNameSize];
    char model[kNameSize];
    uint8_t feature;
    uint8_t bypass_control;
    char device_path[kDevicePathSize];
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t subsystem_vendor_id;
    uint32_t subsystem_device_id;
    char mac_address[kMacAddressSize];
    uint8_t smbios_type;
    uint8_t bus_order;
    uint8_t seg;
    char listed_models[kMaxListedModels][kNameSize];
    uint8_t listed_model_number;
    char is_usb[3];  // "usb" without a terminator, or zero; test only is_usb[0]
    char bypass_type;
    uint8_t bypass_bus;
    uint8_t bypass_mux1;
    uint8_t bypass_mux2;
    uint8_t bypass_mcu_segment;
    // An SR-IOV virtual function: its physical function's PCI slot name
    // ("0000:01:00.0", from the VF's physfn link); empty for any other port.
    char physfn[16];
    uint16_t vf_index;  // N of the physical function's virtfnN link to it
};

// Whether a slot entry names a PCI location. Entries of the slot override
// file and of the configuration always do; an SMBIOS record may not.
enum SlotAddress : uint8_t {
    SLOT_ADDRESS_KNOWN = 0,
    SLOT_ADDRESS_TOO_SHORT = 1,      // the record ends before its bus and device/function bytes
    SLOT_ADDRESS_NOT_AVAILABLE = 2,  // bus FFh and device/function FFh in segment FFFFh or 00FFh
};

struct smbios_slot_entry {
    uint8_t raw[kSlotRawSize];
    uint8_t raw_length;
    uint8_t bus;
    uint8_t dev;
    uint8_t fun;
    uint8_t type;
    uint8_t name_string_index;
    char slot_name[kNameSize];
    char source_slot_name[kNameSize];
    char module_model[kNameSize];
    uint8_t module_feature;
    uint8_t match_count;
    uint32_t vendor_id;
    uint32_t device_ids[kMaxSlotDeviceIds];
    uint8_t device_id_counts[kMaxSlotDeviceIds];
    uint8_t device_id_number;
    char smbios_path[kNameSize];
    // The PCI segment group of the location; only ports in segment 0 are
    // told apart by location, so a record elsewhere matches none of them.
    uint16_t segment;
    uint8_t address;       // SlotAddress: no port matches an entry without a location
    uint8_t from_smbios;   // 1: walked from an SMBIOS table, whose bytes `raw` holds
    uint8_t name_joined;   // 1: an earlier system slot of the same name took this entry's name
    uint16_t joined_into;  // the index of that slot
};

struct device_mapping_entry {
    uint32_t subsystem_vendor_id;
    uint32_t subsystem_device_id;
    uint8_t feature;
};

struct system_environment_info {
    uint32_t eth_smbios_t9_t41_number;
    uint32_t eth_device_number;
    uint32_t onboard_number;
    uint32_t slot_number;
};

extern eth_device_entry velm_eth_device_mapping[kMaxPorts];
extern smbios_slot_entry velm_smbios_t9_t41_mapping[kMaxSlots];
extern device_mapping_entry DEVICE_MAPPING[MAXIMUM_DEVICE_MAPPING_NUMBER];
extern uint32_t Orvane_sub_id_number;
extern system_environment_info velm_system_environment_info;
// Result buffer of the model lookups; overwritten by every lookup.
extern char model_name[kNameSize];

// Zeroes the port and slot entries the counts cover, and the one after each
// (which a fill cut short may have written), then the four counters.
void clear_device_tables();
