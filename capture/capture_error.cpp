/*
 * Turns a kind of fault into an exit status.
 */
#include "capture/capture_error.h"

namespace velm::capture {

velm_status fault_status(Fault fault) {
    switch (fault) {
    case Fault::none:
        return VELM_OK;
    case Fault::cannot_read:
    case Fault::interrupted:
        return VELM_ERR_OPEN_FILE;
    case Fault::not_a_capture:
    case Fault::refused:
    case Fault::damaged:
        return VELM_ERR_CONF_FILE_FORMAT;
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case Fault::misused:
        break;
    }
    return VELM_ERR_PARAM_OUT_OF_BOUND;
}

}  // namespace velm::capture
