// The EFI system table reader: any bytes as /sys/firmware/efi/systab, read
// on its own and then by the memory search, which scans the address the
// table names in a fake /dev/mem. That memory ends below the legacy window,
// so the search goes straight on to the system table; a 3.x entry point and
// its table lie at 0x10000.

#include <vector>

#include "harness/fake_smbios.h"
#include "harness/reset_state.h"
#include "libvelm.h"
#include "smbios/entry_point.h"
#include "smbios/firmware_search.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

constexpr uint64_t kEntryAddress = 0x10000;
constexpr uint64_t kTableAddress = 0x10100;
constexpr uint64_t kMemorySize = 0x20000;

velm::fuzz::InputFile *g_systab;
velm::fuzz::InputFile *g_memory;

void write_memory() {
    using namespace velm::test;
    std::vector<uint8_t> table = smbios_table({system_slot("Slot 1", 3, 0, 0), end_of_table()});
    std::vector<uint8_t> entry = entry_point(EntryForm::v3, kTableAddress, static_cast<uint32_t>(table.size()));
    std::vector<uint8_t> memory(kMemorySize, 0);
    std::copy(entry.begin(), entry.end(), memory.begin() + kEntryAddress);
    std::copy(table.begin(), table.end(), memory.begin() + kTableAddress);
    g_memory->write(memory.data(), memory.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    g_systab = new velm::fuzz::InputFile("systab");
    g_memory = new velm::fuzz::InputFile("mem");
    write_memory();
    velm::fuzz::machine().make_symlink("sys/firmware/efi/systab", g_systab->path());
    velm::fuzz::machine().make_symlink("dev/mem", g_memory->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    velm::test::machine_state().slots.clear();
    g_systab->write(data, size);
    std::optional<uint64_t> address = read_efi_systab_address("/sys/firmware/efi/systab");
    VELM_FUZZ_CHECK(address.has_value());

    velm_status rc = search_memory(velm::test::machine_state().slots);
    // The legacy window cannot be mapped (VELM_ERR_MMAP), which stays the
    // result when the table names no address.
    VELM_FUZZ_CHECK(rc == VELM_OK || rc == kSmbiosNotFound || rc == VELM_ERR_MMAP);
    // Only an address from which the scan reaches the entry point finds it.
    bool reachable = *address <= kEntryAddress && kEntryAddress - *address <= 0xFFE0 &&
                     (kEntryAddress - *address) % 16 == 0 && *address + 0x10000 <= kMemorySize;
    VELM_FUZZ_CHECK((rc == VELM_OK) == reachable);
    VELM_FUZZ_CHECK(velm::test::machine_state().slots.size() == (rc == VELM_OK ? 1u : 0u));
    return 0;
}
