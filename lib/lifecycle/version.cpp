/*
 * Gives out the library's version numbers; both pointers are required, neither is written when one
 * is null, and INIT_CHECK is not called.
 */
#include "lifecycle/version_numbers.h"
#include "text/messages.h"

extern "C" velm_status velm_get_lib_version(uint8_t *major, uint8_t *minor) {
    if (major == nullptr || minor == nullptr) {
        velm::error_line("Error: *major, *minor is NULL pointer\n");
        return VELM_ERR_PARAM_NULL_POINTER;
    }
    *major = VELM_LIBRARY_VERSION_MAJOR;
    *minor = VELM_LIBRARY_VERSION_MINOR;
    return VELM_OK;
}
