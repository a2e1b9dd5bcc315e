#include "bypass/bypass_descriptor.h"

// Filled in by the LAN-bypass subsystem; until then no descriptor is read and nothing is stored.
velm_status parse_bypass_descriptor(eth_device_entry &port) {
    (void)port;
    return VELM_OK;
}
