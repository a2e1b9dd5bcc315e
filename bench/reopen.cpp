// The library loop of the benchmark: velm_open and velm_close over and over
// in one process, as a program that links libvelm and keeps it does.
//     velm_bench_reopen ROOT RUNS [CONFIG_FILE]
// Opens the library over the machine below ROOT once, then RUNS times more,
// each open timed with its close; with CONFIG_FILE every open reads it
// (-config). Prints "median_us MEDIAN mean_us MEAN faults_per_reopen FAULTS
// first_us FIRST": the reopens' median and mean in microseconds, the minor
// page faults per reopen, and the first open's time.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libvelm.h"
#include "text/bounded_copy.h"

namespace {

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char **argv) {
    long runs = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (argc < 3 || argc > 4 || runs < 1 || velm_set_system_root(argv[1]) != VELM_OK) {
        std::fprintf(stderr, "usage: velm_bench_reopen ROOT RUNS [CONFIG_FILE]\n");
        return 2;
    }
    if (argc == 4) {
        g_config_flag = 1;
        if (!velm::text::copy_text(g_config_file_name, VELM_FILE_NAME_SIZE, argv[3])) return 2;
    }
    velm_set_message_level(0);
    auto first_start = std::chrono::steady_clock::now();
    if (velm_open() != VELM_OK || velm_close() != VELM_OK) {
        std::fprintf(stderr, "velm_bench_reopen: the first open failed\n");
        return 1;
    }
    double first = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - first_start).count();

    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    long faults_before = minor_faults();
    for (long i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        velm_status rc = velm_open();
        velm_close();
        auto end = std::chrono::steady_clock::now();
        if (rc != VELM_OK) {
            std::fprintf(stderr, "velm_bench_reopen: open %ld failed\n", i + 1);
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    long faults = minor_faults() - faults_before;

    double mean = 0;
    for (double t : times) mean += t;
    mean /= static_cast<double>(times.size());
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    std::printf("median_us %.2f mean_us %.2f faults_per_reopen %.2f first_us %.2f\n", times[times.size() / 2], mean,
                static_cast<double>(faults) / static_cast<double>(runs), first);
    return 0;
}
