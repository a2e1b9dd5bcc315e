/*
 * The floor the benchmark compares velm with: only the reads that velm's
 * port report needs from a machine, done the cheapest way, and nothing else.
 *     velm_bench_floor ROOT [--count | --rules | --link-state]
 * Lists ROOT/sys/class/net; reads every interface's link, the three dwords
 * of a PCI interface's device/config that the report uses (the IDs at 00h,
 * the header type at 0Ch, the subsystem IDs at 2Ch: 12 bytes) and every
 * interface's address; then the two SMBIOS table files. Files are opened
 * relative to the directory handle. Prints nothing, unless --count asks
 * for what was read (a check of the machine).
 *
 * --rules adds the reads velm's rules make beyond those, the cheapest way
 * too: a PCI port's physfn link (is it an SR-IOV virtual function?) and,
 * once for each PCI function above the ports, the two dwords that say
 * whether its subsystem IDs can be read (header type, status: a module is
 * known by the IDs of a function on its ports' device path). --link-state
 * adds to those what -json shows of every port: its operstate, carrier,
 * speed and duplex files. Each is for comparison only: the targets stay
 * against the plain floor.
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
static const off_t bridge_dwords[] = {0x0C, 0x04};

/* The PCI functions above the ports read already ("0000:80:04.0"), in an
 * open-addressed table of their names. */
#define FUNCTION_SLOTS 8192
static char functions_read[FUNCTION_SLOTS][16];

static int first_time(const char *function) {
    unsigned hash = 2166136261u;
    for (const char *c = function; *c != '\0'; ++c) hash = (hash ^ (unsigned char)*c) * 16777619u;
    for (unsigned probe = 0; probe < FUNCTION_SLOTS; ++probe) {
        char *slot = functions_read[(hash + probe) % FUNCTION_SLOTS];
        if (slot[0] == '\0') {
            snprintf(slot, sizeof functions_read[0], "%s", function);
            return 1;
        }
        if (strncmp(slot, function, sizeof functions_read[0] - 1) == 0) return 0;
    }
    return 0;
}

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

static int read_dwords(int dir, const char *path, const off_t *dwords, size_t n_dwords, struct counts *counts) {
    int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    for (size_t i = 0; i < n_dwords; ++i) {
        unsigned char dword[4];
        ssize_t n = pread(fd, dword, sizeof dword, dwords[i]);
        if (n > 0) counts->bytes += (unsigned long long)n;
    }
    close(fd);
    return 1;
}

static int read_config(int dir, const char *path, struct counts *counts) {
    return read_dwords(dir, path, config_dwords, sizeof config_dwords / sizeof config_dwords[0], counts);
}

/* What --rules adds for the PCI port whose link names `target`
 * ("../../devices/pci0000:80/0000:80:04.0/0000:8d:00.0/net/eth100"). */
static void read_for_rules(int dir, const char *target, struct counts *counts) {
    char device[512];
    snprintf(device, sizeof device, "%s", target);
    char *net = strstr(device, "/net/");
    if (net == NULL) return;
    *net = '\0';
    char path[640], link[512];
    snprintf(path, sizeof path, "%s/physfn", device);
    ssize_t length = readlinkat(dir, path, link, sizeof link);
    (void)length;
    for (char *slash = strrchr(device, '/'); slash != NULL; slash = strrchr(device, '/')) {
        *slash = '\0';
        const char *function = strrchr(device, '/');
        if (function == NULL || strncmp(function + 1, "0000:", 5) != 0) break;
        if (!first_time(function + 1)) continue;
        snprintf(path, sizeof path, "%s/config", device);
        read_dwords(dir, path, bridge_dwords, sizeof bridge_dwords / sizeof bridge_dwords[0], counts);
    }
}

static void read_link_state(int dir, const char *name, struct counts *counts);

static void read_link_state(int dir, const char *name, struct counts *counts) {
    static const char *const files[] = {"operstate", "carrier", "speed", "duplex"};
    for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
        char path[320];
        snprintf(path, sizeof path, "%s/%s", name, files[i]);
        read_file(dir, path, 64, counts);
    }
}

int main(int argc, char **argv) {
    int print_counts = argc == 3 && strcmp(argv[2], "--count") == 0;
    int link_state = argc == 3 && strcmp(argv[2], "--link-state") == 0;
    int rules = link_state || (argc == 3 && strcmp(argv[2], "--rules") == 0);
    if (argc < 2 || argc > 3 || (argc == 3 && !print_counts && !rules)) {
        fprintf(stderr, "usage: velm_bench_floor ROOT [--count | --rules | --link-state]\n");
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
            if (rules) read_for_rules(dir, target, &counts);
            if (link_state) read_link_state(dir, name, &counts);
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
