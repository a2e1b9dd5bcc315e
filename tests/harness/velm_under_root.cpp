// The velm command with its system root taken from its first argument:
//     velm_under_root ROOT [velm arguments...]
// Test-only; the real command never changes its root. With
// VELM_TEST_ARCHIVE_LIBRARY set, the command loads that file for
// libarchive instead: a name that cannot be found stands for a machine
// without the package.

#include <cstdio>
#include <cstdlib>

#include "capture/archive_library.h"
#include "cli/velm.h"
#include "libvelm.h"

int main(int argc, char **argv) {
    if (argc < 2 || velm_set_system_root(argv[1]) != VELM_OK) {
        std::fprintf(stderr, "usage: velm_under_root ROOT [arguments]\n");
        return 125;
    }
    if (const char *library = std::getenv("VELM_TEST_ARCHIVE_LIBRARY")) velm::capture::set_archive_library_name(library);
    argv[1] = argv[0];
    return velm_main(argc - 1, argv + 1);
}
