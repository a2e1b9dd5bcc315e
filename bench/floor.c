/*
 * The floor the benchmark compares velm with: only the reads that velm's
 * port report needs from a machine, done the cheapest way, and nothing else.
 *     velm_bench_floor ROOT [--count]
 * Lists ROOT/sys/class/net; reads every interface's link, the three dwords
 * of a PCI interface's device/config that the report uses (the IDs at 00h,
 * the header type at 0Ch, the subsystem IDs at 2Ch: 12 bytes) and every
 * interface's address; then the two SMBIOS table files. Files are opened
 * relative to the directory handle. Prints nothing, unless --count asks
 * for what was read (a check of the machine).
 *
 * Plain C, linked statically: no C++ runtime or dynamic loader to pay for.
 */

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

struct counts {
    unsigned links, configs, addresses, tables;
    unsigned long long bytes;
};

static const off_t config_dwords[] = {0x00, 0x0C, 0x2C};

/* Reads the whole file, or at most `limit` bytes when limit is not 0; 0 when
 * it cannot be opened. */
static int read_file(int dir, const char *path, size_t limit, struct counts *counts) {
    int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[16384];
    size_t wanted = limit == 0 || limit > sizeof buffer ? sizeof buffer : limit;
    for (;;) {
        ssize_t n = read(fd, buffer, wanted);
        if (n <= 0) break;
        counts->bytes += (unsigned long long)n;
        if (limit != 0) break;
    }
    close(fd);
    return 1;
}

static int read_config(int dir, const char *path, struct counts *counts) {
    int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t i = 0; i < sizeof config_dwords / sizeof config_dwords[0]; ++i) {
        unsigned char dword[4];
        ssize_t n = pread(fd, dword, sizeof dword, config_dwords[i]);
        if (n > 0) counts->bytes += (unsigned long long)n;
    }
    close(fd);
    return 1;
}

int main(int argc, char **argv) {
    int print_counts = argc == 3 && strcmp(argv[2], "--count") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !print_counts)) {
        fprintf(stderr, "usage: velm_bench_floor ROOT [--count]\n");
        return 2;
    }
    char path[4096];
    struct counts counts = {0};

    snprintf(path, sizeof path, "%s/sys/class/net", argv[1]);
    DIR *net = opendir(path);
    if (net == NULL) {
        fprintf(stderr, "velm_bench_floor: cannot list %s\n", path);
        return 1;
    }
    int dir = dirfd(net);
    for (struct dirent *entry; (entry = readdir(net)) != NULL;) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, "lo") == 0) continue;
        char target[512];
        ssize_t length = readlinkat(dir, name, target, sizeof target - 1);
        if (length < 0) continue; /* bonding_masters and the like */
        target[length] = '\0';
        ++counts.links;
        if (strstr(target, "/devices/virtual/") == NULL) {
            snprintf(path, sizeof path, "%s/device/config", name);
            counts.configs += (unsigned)read_config(dir, path, &counts);
        }
        snprintf(path, sizeof path, "%s/address", name);
        counts.addresses += (unsigned)read_file(dir, path, 64, &counts);
    }
    closedir(net);

    static const char *const tables[] = {"sys/firmware/dmi/tables/smbios_entry_point", "sys/firmware/dmi/tables/DMI"};
    int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; root >= 0 && i < sizeof tables / sizeof tables[0]; ++i) {
        counts.tables += (unsigned)read_file(root, tables[i], 0, &counts);
    }
    if (root >= 0) close(root);

    if (print_counts) {
        printf("links %u configs %u addresses %u tables %u bytes %llu\n", counts.links, counts.configs,
               counts.addresses, counts.tables, counts.bytes);
    }
    return 0;
}
