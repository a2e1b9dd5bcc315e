// The entry point in physical memory: the legacy BIOS window, then the
// address that the kernel publishes from the EFI system table.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "smbios/search_failures.h"
#include "smbios/structure_walk.h"
#include "sys/handles.h"
#include "sys/read_observer.h"
#include "sys/system_root.h"
#include "text/line_reader.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

constexpr uint64_t kLegacyWindowBase = 0xF0000;
constexpr uint64_t kWindowSize = 0x10000;
// Candidates lie every 16 bytes up to this window offset (0xFFE0 the last).
constexpr uint64_t kLastCandidateOffset = kWindowSize - 0x18;

constexpr const char *kDevMem = "/dev/mem";
constexpr const char *kEfiSystab = "/sys/firmware/efi/systab";

// `length` bytes of physical memory at any address, mapped read-only from
// the page boundary below it. Only ever read, so /dev/mem is opened read-only.
class PhysicalWindow {
public:
    PhysicalWindow(uint64_t address, uint64_t length) {
        uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        uint64_t aligned = address - address % page;
        delta_ = static_cast<size_t>(address - aligned);
        if (length > std::numeric_limits<uint64_t>::max() - address ||
            aligned > static_cast<uint64_t>(std::numeric_limits<long long>::max())) {
            return;
        }
        // The device itself, or a captured image in a regular file.
        velm::sys::Descriptor mem = velm::sys::open_input(AT_FDCWD, velm::sys::machine_path(kDevMem).c_str(),
                                                          velm::sys::InputKind::regular_file_or_device);
        if (!mem) {
            velm::smbios::note_open_failure(kDevMem, errno);
            return;
        }
        mapping_ = velm::sys::Mapping(mem.get(), delta_ + static_cast<size_t>(length), static_cast<long long>(aligned));
        // The descriptor closes here, mapped or not; the mapping stays valid.
    }

    explicit operator bool() const { return static_cast<bool>(mapping_); }
    const uint8_t *data() const { return mapping_.data() + delta_; }
    size_t size() const { return mapping_.size() - delta_; }

private:
    size_t delta_ = 0;
    velm::sys::Mapping mapping_;
};

}  // namespace

velm_status search_memory_window(uint64_t base, std::vector<smbios_slot_entry> &slots) {
    StructureTable table{};
    // The entry point as found, for an observer of the reads.
    std::vector<uint8_t> entry;
    uint64_t entry_address = 0;
    {
        PhysicalWindow window(base, kWindowSize);
        if (!window) return VELM_ERR_MMAP;
        const uint8_t *entry_v2 = nullptr;
        const uint8_t *entry_v3 = nullptr;
        velm_status rc = kSmbiosNotFound;
        // A candidate with a bad checksum prints its line; the scan goes on.
        for (uint64_t offset = 0; offset <= kLastCandidateOffset; offset += 16) {
            rc = check_entry_point(window.data() + offset, window.size() - offset, &entry_v2, &entry_v3);
            if (rc == VELM_OK) break;
        }
        if (rc != VELM_OK) return rc;
        // Read while the window is still mapped: the entry point lives in it.
        table = read_structure_table(entry_v2, entry_v3);
        if (velm::sys::read_observer() != nullptr) {
            const uint8_t *found = entry_v2 != nullptr ? entry_v2 : entry_v3;
            entry.assign(found, found + (entry_v2 != nullptr ? kEntryPointV2Size : kEntryPointV3Size));
            entry_address = base + static_cast<uint64_t>(found - window.data());
        }
    }
    // A longer one is left to the kernel's sysfs copy, whose size is the
    // table's own.
    if (table.length > kMaxStructureTable) {
        debug_line("structure table longer than %" PRIu32 " bytes, not mapped\n", kMaxStructureTable);
        return VELM_ERR_MMAP;
    }
    PhysicalWindow mapped(table.address, table.length);
    if (!mapped) return VELM_ERR_MMAP;
    velm_status rc = walk_structure_table(mapped.data(), table.length, slots);
    if (velm::sys::ReadObserver *observer = velm::sys::read_observer()) {
        observer->smbios_from_memory(entry_address, entry.data(), entry.size(), table.address, mapped.data(),
                                     table.length, rc == VELM_OK);
    }
    return rc;
}

std::optional<uint64_t> read_efi_systab_address(const char *systab_path) {
    velm::sys::File systab(velm::sys::machine_path(systab_path), "r");
    if (!systab) return std::nullopt;
    // The first SMBIOS line decides, whichever of the two forms it names.
    uint64_t address = 0;
    velm::text::LineReader reader(systab.get());
    while (reader.next()) {
        const char *line = reader.line();
        // The line's own line feed ends the trace line; everything else in
        // it is escaped.
        std::string_view shown = line;
        if (shown.ends_with('\n')) {
            shown.remove_suffix(1);
            debug_line("%s\n", shown);
        } else {
            debug_line("%s", line);
        }
        if (std::strncmp(line, "SMBIOS3=", 8) == 0) {
            address = std::strtoull(line + 8, nullptr, 16);
            break;
        }
        if (std::strncmp(line, "SMBIOS=", 7) == 0) {
            address = std::strtoull(line + 7, nullptr, 16);
            break;
        }
    }
    return address;
}

velm_status search_memory(std::vector<smbios_slot_entry> &slots) {
    velm_status rc = search_memory_window(kLegacyWindowBase, slots);
    if (rc == VELM_OK) return rc;
    debug_line("Can't find by legacy method.\n");

    std::optional<uint64_t> address = read_efi_systab_address(kEfiSystab);
    if (!address) {
        debug_line("Can't open %s\n", kEfiSystab);
        return kSmbiosNoSystab;
    }
    if (*address != 0) {
        debug_line("%" PRIx64 "\n", *address);
        debug_line("From %s\n", kEfiSystab);
        rc = search_memory_window(*address, slots);
    }
    if (rc != VELM_OK) debug_line("Can't find by UEFI systab!\n");
    return rc;
}
