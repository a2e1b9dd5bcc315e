#pragma once

// Finding the SMBIOS structure table and walking it into the slot table:
// in physical memory (the legacy BIOS window, then the address the EFI
// system table names), in the kernel's sysfs copies, or in two diagnostic
// files. Every function returns 0 when a table was found and walked, else
// kSmbiosNotFound, VELM_ERR_SMBIOS_CHECKSUM, VELM_ERR_MMAP or kSmbiosNoSystab.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libvelm.h"
#include "lifecycle/options.h"
#include "sys/handles.h"
#include "tables/tables.h"

// The first bytes of the file at `path` (opened as given; a regular file
// only), as many as it holds up to `most`, or nothing after a debug line
// naming it as `shown` (the path itself when null).
std::optional<std::vector<uint8_t>> read_file_head(const std::string &path, const char *shown, uint64_t most);

// Each search walks the table it finds into `slots`, made anew.

// Scans 64 KiB of physical memory from `base` for an entry point and walks
// the table it names.
velm_status search_memory_window(uint64_t base, std::vector<smbios_slot_entry> &slots);

// The entry point address that the EFI system table at `systab_path` (a
// machine path) names in its first SMBIOS3= or SMBIOS= line, 0 when it names
// none; nothing when the file cannot be opened.
std::optional<uint64_t> read_efi_systab_address(const char *systab_path);

// The legacy window at 0xF0000, then the address in /sys/firmware/efi/systab.
velm_status search_memory(std::vector<smbios_slot_entry> &slots);

// The entry point at byte 0 of one file, the table from byte 0 of the other.
velm_status search_diag_files(const char *entry_point_file, const char *table_file,
                                                  std::vector<smbios_slot_entry> &slots);

// One file as dmidecode --dump-bin writes it: the entry point at byte 0,
// the table at the offset the entry point's table address gives. Checked
// and reported as the -diag pair is.
velm_status search_dmi_dump(const char *dump_file, std::vector<smbios_slot_entry> &slots);

// The file pair /sys/firmware/dmi/tables/smbios_entry_point and DMI, each
// opened once: here, tracing whether it is found.
struct SysfsTables {
    velm::sys::Descriptor entry_point;
    velm::sys::Descriptor table;
    explicit operator bool() const { return entry_point && table; }
};
// Both open, or neither (when either cannot be opened for reading).
SysfsTables open_sysfs_tables();
velm_status search_sysfs_tables(SysfsTables &files, std::vector<smbios_slot_entry> &slots);

// The whole search: the two files of -diag, the one of -dmi_dump, else
// memory and then sysfs.
// On success every slot name is trimmed and copied into source_slot_name.
// `slots` is made anew.
velm_status search_slot_records(const velm::Options &options, std::vector<smbios_slot_entry> &slots);
