/*
 * Takes the bypass feature from some ports by exact model name, so names must be final: the
 * candidate list "RXM-Z315/Z318" does not match.
 */
#include "modules/hybrid_modules.h"

#include <cstring>

#include "tables/tables.h"

int velm_handle_hybrid_RXM() {
    for (uint32_t i = 0; i < velm_system_environment_info.eth_device_number && i < kMaxPorts; ++i) {
        eth_device_entry &port = velm_eth_device_mapping[i];
        bool hybrid = std::strcmp(port.model, "RXM-Z305") == 0 || std::strcmp(port.model, "RXM-Z318") == 0;
        if (hybrid && port.device_id == 0x1522) port.feature = FEATURE_NA;
    }
    return 0;
}
