// Staged: the operation checks that the library is open; its output comes
// with the subsystem that builds it.

#include "bypass/morsk_cfg.h"
#include "lifecycle/lifecycle.h"

int wrong_seg_flag = 0;

extern "C" velm_status velm_output_morsk_cfg(void) {
    return INIT_CHECK();
}
