#include "modules/hybrid_modules.h"

#include <optional>

#include "modules/catalogue.h"
#include "tables/tables.h"

int velm_handle_hybrid_RXM(std::vector<eth_device_entry> &ports) {
    for (eth_device_entry &port : ports) {
        std::optional<uint32_t> other_controller = hybrid_device_id(port.model);
        if (other_controller && port.device_id == *other_controller) port.feature = FEATURE_NA;
    }
    return 0;
}
