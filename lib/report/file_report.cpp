// Staged: the operation checks that the library is open; its output comes
// with the subsystem that builds it.

#include "lifecycle/lifecycle.h"

extern "C" velm_status velm_fprint_scan_result(const char *file_path) {
    (void)file_path;
    return INIT_CHECK();
}
