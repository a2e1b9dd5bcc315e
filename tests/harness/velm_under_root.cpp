// The velm command with its system root taken from its first argument:
//     velm_under_root ROOT [velm arguments...]
// Test-only; the real command never changes its root.

#include <cstdio>

#include "cli/velm.h"
#include "libvelm.h"

int main(int argc, char **argv) {
    if (argc < 2 || velm_set_system_root(argv[1]) != VELM_OK) {
        std::fprintf(stderr, "usage: velm_under_root ROOT [arguments]\n");
        return 125;
    }
    argv[1] = argv[0];
    return velm_main(argc - 1, argv + 1);
}
