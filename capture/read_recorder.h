#pragma once

// What a run of the library read of the machine: every machine path it
// resolves, every directory entry it lists and an SMBIOS table it takes
// from physical memory (sys/read_observer.h), for the copy that goes into
// a capture (capture/machine_copier.h).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sys/read_observer.h"

namespace velm::capture {

class ReadRecorder : public velm::sys::ReadObserver {
public:
    void resolved(std::string_view path) override;
    void listed(std::string_view directory, std::string_view name) override;
    void smbios_from_memory(uint64_t entry_address, const uint8_t *entry, size_t entry_size, uint64_t table_address,
                            const uint8_t *table, size_t table_size, bool walked_whole) override;

    // The machine paths in the order first resolved.
    const std::vector<std::string> &paths() const { return paths_; }
    // Each listed directory's entries, in the order first listed, by the
    // path opened (the system root in front).
    const std::map<std::string, std::vector<std::string>> &listings() const { return listings_; }

    struct MemoryTable {
        bool found = false;
        uint64_t entry_address = 0;
        std::string entry;
        uint64_t table_address = 0;
        std::string table;
        bool walked_whole = false;
    };
    const MemoryTable &memory_table() const { return memory_table_; }

private:
    std::vector<std::string> paths_;
    std::set<std::string, std::less<>> seen_;
    std::map<std::string, std::vector<std::string>> listings_;
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listed_;
    MemoryTable memory_table_;
};

}  // namespace velm::capture
