#include "text/messages.h"

namespace {
constexpr uint8_t kLibraryMajor = 1;
constexpr uint8_t kLibraryMinor = 36;
}  // namespace

extern "C" velm_status velm_get_lib_version(uint8_t *major, uint8_t *minor) {
    if (major == nullptr || minor == nullptr) {
        velm::error_line("Error: *major, *minor is NULL pointer\n");
        return VELM_ERR_PARAM_NULL_POINTER;
    }
    *major = kLibraryMajor;
    *minor = kLibraryMinor;
    return VELM_OK;
}
