/*
 * Keeps what a run read in the order it first came, with sets beside the ordered lists to drop
 * repeats.
 */
#include "capture/read_recorder.h"

namespace velm::capture {

void ReadRecorder::resolved(std::string_view path) {
    if (seen_.emplace(path).second) paths_.emplace_back(path);
}

void ReadRecorder::listed(std::string_view directory, std::string_view name) {
    auto dir = listed_.find(directory);
    // The set is looked up by view, so a string for the directory is built only for a new
    // directory or a new name.
    if (dir == listed_.end()) dir = listed_.emplace(std::string(directory), std::set<std::string, std::less<>>{}).first;
    // Listed again (a rewind, a second open): the first order stands.
    if (dir->second.emplace(name).second) listings_[std::string(directory)].emplace_back(name);
}

void ReadRecorder::smbios_from_memory(uint64_t entry_address, const uint8_t *entry, size_t entry_size,
                                      uint64_t table_address, const uint8_t *table, size_t table_size,
                                      bool walked_whole) {
    // The bytes are copied, so the caller's buffers may go afterwards. A second table replaces the
    // first.
    memory_table_.found = true;
    memory_table_.walked_whole = walked_whole;
    memory_table_.entry_address = entry_address;
    memory_table_.entry.assign(reinterpret_cast<const char *>(entry), entry_size);
    memory_table_.table_address = table_address;
    memory_table_.table.assign(reinterpret_cast<const char *>(table), table_size);
}

}  // namespace velm::capture
