#include "modules/hybrid_modules.h"

#include <cstring>

#include "tables/tables.h"

int velm_handle_hybrid_RXM(std::vector<eth_device_entry> &ports) {
    for (eth_device_entry &port : ports) {
        bool hybrid = port.model == "RXM-Z305" || port.model == "RXM-Z318";
        if (hybrid && port.device_id == 0x1522) port.feature = FEATURE_NA;
    }
    return 0;
}
