// Staged: the operation checks that the library is open; its output comes
// with the subsystem that builds it.

#include "lifecycle/lifecycle.h"

extern "C" velm_status velm_print_supported_RXM(void) {
    return INIT_CHECK();
}
