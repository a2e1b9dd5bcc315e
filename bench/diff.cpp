// The -compare diff at the size of a 4,096-port appliance:
//     velm_bench_diff [PORTS]
// builds the port rows of a report of PORTS ports (default 4096) as -a
// prints them, then times unified_diff against three changed machines (1 %
// of the rows changed; 512 ports added in the middle; every row changed,
// the worst case) and prints each one's time and the process's peak memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/unified_diff.h"

namespace {

std::string row(int port, const char *model) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "eth%-5d 0000:%02x:%02x.%d  8086:1521  00:90:0b:%02x:%02x:%02x  Slot %-4d LAN%-5d %-10s bypass seg %d\n",
                  port, (port / 8) % 256, (port / 2) % 32, port % 2, (port >> 16) & 0xff, (port >> 8) & 0xff, port & 0xff,
                  port / 8, port + 1, model, port / 2);
    return line;
}

std::string report(int ports, int changed_every, int added_at, int added, const char *model) {
    std::string text = "eth name bus:dev.fun  ids        MAC                Slot      LAN      module     segment\n";
    for (int port = 0; port < ports; ++port) {
        if (port == added_at) {
            for (int extra = 0; extra < added; ++extra) text += row(100000 + extra, "RXM-Z338");
        }
        text += row(port, changed_every > 0 && port % changed_every == 0 ? "RXM-Z999" : model);
    }
    return text;
}

void time_diff(const char *name, const std::string &before, const std::string &after) {
    auto start = std::chrono::steady_clock::now();
    std::string diff = velm::capture::unified_diff(before, after, "captured", "replayed");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-22s %8.3f s  diff %8zu bytes  peak RSS %6.1f MiB\n", name, seconds, diff.size(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char **argv) {
    int ports = argc > 1 ? std::atoi(argv[1]) : 4096;
    std::string captured = report(ports, 0, -1, 0, "RXM-Z317");
    std::printf("%d ports: %zu bytes of report\n", ports, captured.size());
    time_diff("1% of rows changed", captured, report(ports, 100, -1, 0, "RXM-Z317"));
    time_diff("512 ports added", captured, report(ports, 0, ports / 2, 512, "RXM-Z317"));
    time_diff("every row changed", captured, report(ports, 0, -1, 0, "RXM-Z318"));
    return 0;
}
