// The entry point and the structure table as two files: the kernel's sysfs
// copies, or the two diagnostic files given with -diag.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "lifecycle/messages.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "smbios/search_failures.h"
#include "smbios/structure_walk.h"
#include "sys/handles.h"
#include "sys/system_root.h"

namespace {

using velm::debug_line;
using velm::error_line;

constexpr const char *kSysfsEntryPoint = "/sys/firmware/dmi/tables/smbios_entry_point";
constexpr const char *kSysfsTable = "/sys/firmware/dmi/tables/DMI";

// A file to open and the name the messages give it.
struct NamedFile {
    std::string path;
    const char *shown;
};

velm_status search_file_pair(const NamedFile &entry_point_file, const NamedFile &table_file) {
    StructureTable table{};
    velm_status rc;
    {
        std::optional<std::vector<uint8_t>> entry = File_map(entry_point_file.path, entry_point_file.shown);
        if (!entry) {
            error_line("1Can't get %s\n", entry_point_file.shown);
            return VELM_ERR_MMAP;
        }
        // The entry point must stand at byte 0; its table address is only
        // traced, the table being the other file.
        const uint8_t *entry_v2 = nullptr;
        const uint8_t *entry_v3 = nullptr;
        rc = Check_SMBIOS_entry_point(entry->data(), entry->size(), &entry_v2, &entry_v3);
        if (rc == VELM_OK) table = read_structure_table(entry_v2, entry_v3);
    }
    if (rc != VELM_OK) {
        if (rc == kSmbiosNotFound) error_line("Can't find SMBIOS!\n");
        return rc;
    }

    std::optional<std::vector<uint8_t>> data = File_map(table_file.path, table_file.shown);
    if (!data) {
        error_line("2Can't get %s\n", table_file.shown);
        return VELM_ERR_MMAP;
    }
    uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(table.length, data->size()));
    return Parse_struct_table(data->data(), limit);
}

NamedFile machine_file(const char *absolute) { return {velm::sys::machine_path(absolute), absolute}; }

}  // namespace

std::optional<std::vector<uint8_t>> File_map(const std::string &path, const char *shown) {
    if (shown == nullptr) shown = path.c_str();
    velm::sys::File file(path, "rb");
    if (!file) {
        velm::smbios::note_open_failure(shown, errno);
        debug_line("3Can't get %s\n", shown);
        return std::nullopt;
    }
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // A stream without a size (a pipe) cannot be taken whole.
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        debug_line("5Can't get %s\n", shown);
        return std::nullopt;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc &) {
        debug_line("4Can't get %s\n", shown);
        return std::nullopt;
    } catch (const std::length_error &) {
        debug_line("4Can't get %s\n", shown);
        return std::nullopt;
    }
    if (std::fread(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) {
        debug_line("5Can't get %s\n", shown);
        return std::nullopt;
    }
    return buffer;
}

velm_status Search_SMBIOS_entry_point_sysfs_diag(const char *entry_point_file, const char *table_file) {
    // Files the user named: opened as given.
    if (entry_point_file == nullptr) entry_point_file = "";
    if (table_file == nullptr) table_file = "";
    return search_file_pair({entry_point_file, entry_point_file}, {table_file, table_file});
}

velm_status Search_SMBIOS_entry_point_sysfs() {
    return search_file_pair(machine_file(kSysfsEntryPoint), machine_file(kSysfsTable));
}

int Is_SMBIOS_sysfs() {
    for (const char *absolute : {kSysfsEntryPoint, kSysfsTable}) {
        velm::sys::File file(velm::sys::machine_path(absolute), "rb");
        if (!file) {
            velm::smbios::note_open_failure(absolute, errno);
            debug_line("%s is NOT found.\n", absolute);
            return 0;
        }
        debug_line("%s is found.\n", absolute);
    }
    return 1;
}
