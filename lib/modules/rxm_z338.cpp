#include "modules/module_fixups.h"

// Filled in by the per-module fix-ups; until then no port is an RXM-Z338 port.
int32_t velm_is_RXM_Z338(uint32_t index) {
    (void)index;
    return 0;
}
