/*
 * Closes the library unconditionally, but reports whether it had been open.
 */
#include "discovery/net_class.h"
#include "lifecycle/lifecycle.h"

extern "C" velm_status velm_close(void) {
    velm_status rc = require_open();
    g_velm_init = -1;
    velm::discovery::close_net_class();
    return rc;
}
