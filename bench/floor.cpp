// The floor the benchmark compares velm with: only the file reads that
// velm's port report needs from a machine, and nothing else.
//     velm_bench_floor ROOT [--count]
// Lists ROOT/sys/class/net; reads every interface's link, the first bytes
// of a PCI interface's device/config (IDs, header type, subsystem IDs) and
// every interface's address; then the two SMBIOS table files. Prints
// nothing, unless --count asks for what was read (a check of the machine).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "sys/handles.h"

namespace {

// What the report shows of a PCI function lies in its first 0x30 bytes.
constexpr size_t kConfigBytes = 0x30;

struct Counts {
    unsigned links = 0;
    unsigned configs = 0;
    unsigned addresses = 0;
    unsigned tables = 0;
    unsigned long long bytes = 0;
};

// Reads up to `limit` bytes of `path` (all of it with limit 0); false when
// it cannot be opened.
bool read_file(const std::string &path, size_t limit, Counts &counts) {
    velm::sys::Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buffer[16384];
    size_t wanted = limit == 0 || limit > sizeof buffer ? sizeof buffer : limit;
    for (;;) {
        ssize_t n = read(fd.get(), buffer, wanted);
        if (n <= 0) break;
        counts.bytes += static_cast<unsigned long long>(n);
        if (limit != 0) break;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    bool print_counts = argc == 3 && std::strcmp(argv[2], "--count") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !print_counts)) {
        std::fprintf(stderr, "usage: velm_bench_floor ROOT [--count]\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string net = root + "/sys/class/net/";
    Counts counts;

    velm::sys::Directory dir(net);
    if (!dir) {
        std::fprintf(stderr, "velm_bench_floor: cannot list %s\n", net.c_str());
        return 1;
    }
    while (const dirent *entry = dir.next()) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == "lo") continue;
        std::string interface = net + entry->d_name;
        char target[512];
        ssize_t length = readlink(interface.c_str(), target, sizeof target);
        if (length < 0) continue;  // bonding_masters and the like
        ++counts.links;
        std::string_view link(target, static_cast<size_t>(length));
        if (link.find("/devices/virtual/") == std::string_view::npos) {
            if (read_file(interface + "/device/config", kConfigBytes, counts)) ++counts.configs;
        }
        if (read_file(interface + "/address", 64, counts)) ++counts.addresses;
    }
    for (const char *table : {"/sys/firmware/dmi/tables/smbios_entry_point", "/sys/firmware/dmi/tables/DMI"}) {
        if (read_file(root + table, 0, counts)) ++counts.tables;
    }

    if (print_counts) {
        std::printf("links %u configs %u addresses %u tables %u bytes %llu\n", counts.links, counts.configs,
                    counts.addresses, counts.tables, counts.bytes);
    }
    return 0;
}
