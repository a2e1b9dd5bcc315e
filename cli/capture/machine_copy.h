#pragma once

// What a run of the library read of the machine, and the copy of it that
// goes into a capture. The recorder hears every machine path the library
// resolves, every directory entry it lists and an SMBIOS table it takes
// from physical memory (sys/read_observer.h); the copy then reads those
// paths below the system root once more, component by component: every
// directory passed, every link followed (stored as a link, its target as
// the kernel wrote it), the file at the end with its contents. Entries of a
// listed directory that nothing read are stored too, files among them
// empty, so that the directory lists the same. /dev/mem is never copied:
// the last table walked there becomes the two files of the kernel's sysfs
// copy, unless it was abnormal and the search went on to the sysfs copy
// itself.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/capture/member.h"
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

// The entry point found in memory as the sysfs copy holds it: its table
// address pointing at the start of the table file (0), its checksums made
// right again.
std::string sysfs_entry_point(std::string entry);

struct MachineCopy {
    std::vector<Member> members;
    // The listings by machine path ("/sys/class/net"), for the capture's
    // listing order.
    std::map<std::string, std::vector<std::string>> listings;
    // A file too long to copy, or "" when all went well.
    std::string error;
};

// The copy of what `recorder` heard, read below `root` (the system root of
// the run, "/" for the machine itself).
MachineCopy copy_machine(const ReadRecorder &recorder, const std::string &root);

// The most of one file that a capture copies; no file velm reads is near it.
inline constexpr size_t kMaxCopiedFile = 16u << 20;

// Reads the regular file at `path` (as given) whole into `out`, up to
// kMaxCopiedFile bytes; after a read error `out` holds what was read.
enum class FileRead { ok, cannot_open, read_error, too_long };
FileRead read_whole_file(const std::string &path, std::string &out);

}  // namespace velm::capture
