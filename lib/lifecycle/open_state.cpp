/*
 * Holds the library's open flag, closed at start, and the check on it.
 */
#include "lifecycle/lifecycle.h"
#include "text/messages.h"

int32_t g_velm_init = -1;

velm_status require_open() {
    if (g_velm_init == 0) return VELM_OK;
    velm::error_line("velm library needs to be initialized before function call.\n");
    return VELM_ERR_INIT;
}
