// The entry point and the structure table as two files: the kernel's sysfs
// copies, or the two diagnostic files given with -diag; or as one, the
// -dmi_dump file, whose table lies at the offset the entry point names.
// Only the bytes the search uses are read: the entry point's 31 at most,
// and of the table the smaller of what the file holds from its start and
// the length the entry point gives.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <new>
#include <string>

#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "smbios/search_failures.h"
#include "smbios/structure_walk.h"
#include "sys/handles.h"
#include "sys/input_paths.h"
#include "sys/system_root.h"
#include "text/messages.h"

namespace {

using velm::debug_line;
using velm::error_line;

constexpr const char *kSysfsEntryPoint = "/sys/firmware/dmi/tables/smbios_entry_point";
constexpr const char *kSysfsTable = "/sys/firmware/dmi/tables/DMI";

velm::sys::Descriptor open_named(const std::string &path, const char *shown) {
    velm::sys::Descriptor fd = velm::sys::open_input(AT_FDCWD, velm::sys::input_file(path.c_str()));
    if (!fd) {
        velm::smbios::note_open_failure(shown, errno);
        debug_line("3Can't get %s\n", shown);
    }
    return fd;
}

// The first min(size, most) bytes from `start` of an open file that holds
// `size` bytes from there.
std::optional<std::vector<uint8_t>> read_head(int fd, uint64_t size, uint64_t most, const char *shown,
                                              uint64_t start = 0) {
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(std::min(size, most)));
    } catch (const std::bad_alloc &) {
        debug_line("4Can't get %s\n", shown);
        return std::nullopt;
    }
    if (velm::sys::read_at(fd, buffer.data(), buffer.size(), static_cast<long long>(start)) != buffer.size()) {
        debug_line("5Can't get %s\n", shown);
        return std::nullopt;
    }
    return buffer;
}

std::optional<uint64_t> size_of(int fd, const char *shown) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        debug_line("5Can't get %s\n", shown);
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

// One file of the pair: open already (the sysfs copies), or opened as given
// when it is first needed (the diagnostic files).
struct PairFile {
    std::string path;
    const char *shown;
    velm::sys::Descriptor fd;

    // Its first bytes, at most `most`.
    std::optional<std::vector<uint8_t>> head(uint64_t most) {
        if (!fd) fd = open_named(path, shown);
        if (!fd) return std::nullopt;
        std::optional<uint64_t> size = size_of(fd.get(), shown);
        if (!size) return std::nullopt;
        return read_head(fd.get(), *size, most, shown);
    }
};

// Where the table begins in its file: at byte 0 of a file of its own, or
// at the table address of the entry point in the same file.
enum class TableAt { file_start, entry_point_address };

velm_status search_file_pair(PairFile &entry_point_file, PairFile &table_file, std::vector<smbios_slot_entry> &slots,
                             TableAt at = TableAt::file_start) {
    StructureTable table{};
    velm_status rc;
    {
        std::optional<std::vector<uint8_t>> entry = entry_point_file.head(kEntryPointV2Size);
        if (!entry) {
            error_line("1Can't get %s\n", entry_point_file.shown);
            return VELM_ERR_MMAP;
        }
        // The entry point must stand at byte 0; in a file of its own its
        // table address is only traced, the table being the other file.
        const uint8_t *entry_v2 = nullptr;
        const uint8_t *entry_v3 = nullptr;
        rc = check_entry_point(entry->data(), entry->size(), &entry_v2, &entry_v3);
        if (rc == VELM_OK) table = read_structure_table(entry_v2, entry_v3);
    }
    if (rc != VELM_OK) {
        if (rc == kSmbiosNotFound) error_line("Can't find SMBIOS!\n");
        return rc;
    }

    uint64_t start = 0;
    if (at == TableAt::entry_point_address) {
        start = table.address;
        table_file.fd = std::move(entry_point_file.fd);  // one file, opened once
    }
    if (!table_file.fd) table_file.fd = open_named(table_file.path, table_file.shown);
    std::optional<uint64_t> size = table_file.fd ? size_of(table_file.fd.get(), table_file.shown) : std::nullopt;
    if (!size) {
        error_line("2Can't get %s\n", table_file.shown);
        return VELM_ERR_MMAP;
    }
    // A table address past the end leaves nothing to read, as an empty
    // table file does.
    uint64_t held = *size > start ? *size - start : 0;
    uint64_t limit = std::min<uint64_t>(table.length, held);
    // As in memory: a table longer than any firmware writes is not read.
    if (limit > kMaxStructureTable) {
        debug_line("structure table longer than %" PRIu32 " bytes, not read\n", kMaxStructureTable);
        return VELM_ERR_MMAP;
    }
    std::optional<std::vector<uint8_t>> data = read_head(table_file.fd.get(), limit, limit, table_file.shown, start);
    if (!data) {
        error_line("2Can't get %s\n", table_file.shown);
        return VELM_ERR_MMAP;
    }
    return walk_structure_table(data->data(), static_cast<uint32_t>(data->size()), slots);
}

}  // namespace

std::optional<std::vector<uint8_t>> read_file_head(const std::string &path, const char *shown, uint64_t most) {
    if (shown == nullptr) shown = path.c_str();
    PairFile file{path, shown, {}};
    return file.head(most);
}

velm_status search_diag_files(const char *entry_point_file, const char *table_file,
                                                  std::vector<smbios_slot_entry> &slots) {
    // Files the user named: opened as given.
    if (entry_point_file == nullptr) entry_point_file = "";
    if (table_file == nullptr) table_file = "";
    PairFile entry{entry_point_file, entry_point_file, {}};
    PairFile table{table_file, table_file, {}};
    return search_file_pair(entry, table, slots);
}

velm_status search_dmi_dump(const char *dump_file, std::vector<smbios_slot_entry> &slots) {
    // A file the user named: opened as given.
    if (dump_file == nullptr) dump_file = "";
    PairFile entry{dump_file, dump_file, {}};
    PairFile table{dump_file, dump_file, {}};
    return search_file_pair(entry, table, slots, TableAt::entry_point_address);
}

SysfsTables open_sysfs_tables() {
    SysfsTables files;
    velm::sys::Descriptor *opened[] = {&files.entry_point, &files.table};
    const char *names[] = {kSysfsEntryPoint, kSysfsTable};
    for (int i = 0; i < 2; ++i) {
        *opened[i] = velm::sys::open_input(AT_FDCWD, velm::sys::machine_path(names[i]).c_str());
        if (!*opened[i]) {
            velm::smbios::note_open_failure(names[i], errno);
            debug_line("%s is NOT found.\n", names[i]);
            return {};
        }
        debug_line("%s is found.\n", names[i]);
    }
    return files;
}

velm_status search_sysfs_tables(SysfsTables &files, std::vector<smbios_slot_entry> &slots) {
    PairFile entry{velm::sys::machine_path(kSysfsEntryPoint), kSysfsEntryPoint, std::move(files.entry_point)};
    PairFile table{velm::sys::machine_path(kSysfsTable), kSysfsTable, std::move(files.table)};
    return search_file_pair(entry, table, slots);
}
