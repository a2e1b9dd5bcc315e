#include "modules/controller_fixups.h"

#include <initializer_list>

#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

constexpr uint32_t kIntel = 0x8086;

bool is_intel(const eth_device_entry &p, std::initializer_list<uint32_t> devices) {
    if (p.vendor_id != kIntel) return false;
    for (uint32_t d : devices) {
        if (p.device_id == d) return true;
    }
    return false;
}

bool same_controller(const eth_device_entry &a, const eth_device_entry &b) {
    return a.vendor_id == b.vendor_id && a.device_id == b.device_id && a.bus == b.bus;
}

// Functions after the first of some multi-port controllers report no
// subsystem device ID; they take the first function's model and feature.
void spread_over_controller(std::vector<eth_device_entry> &ports, size_t first) {
    const size_t count = ports.size();
    const eth_device_entry &p = ports[first];
    if (!is_intel(p, {0x1572, 0x1583, 0x1589}) || p.subsystem_device_id == 0) return;
    for (size_t q = first + 1; q <= first + 3 && q < count; ++q) {
        eth_device_entry &follower = ports[q];
        if (!same_controller(follower, p)) break;
        if (follower.subsystem_device_id != 0) continue;
        velm::text::copy_text(follower.model, p.model);
        if (p.subsystem_device_id == 0x3031) {
            // Only the first port of this design carries the 1PPS signal.
            follower.feature = FEATURE_NA;
        } else {
            follower.feature = p.feature;
            if (follower.feature == FEATURE_A_BYPASS) follower.bypass_control = follower.fun % 2 == 0 ? 1 : 0;
        }
    }
}

bool same_descriptor(const eth_device_entry &a, const eth_device_entry &b) {
    return a.bypass_bus == b.bypass_bus && a.bypass_mux1 == b.bypass_mux1 && a.bypass_mux2 == b.bypass_mux2 &&
           a.bypass_mcu_segment == b.bypass_mcu_segment;
}

}  // namespace

void apply_controller_fixups(std::vector<eth_device_entry> &ports) {
    const size_t count = ports.size();
    for (size_t i = 0; i < count; ++i) {
        spread_over_controller(ports, i);
        eth_device_entry &p = ports[i];
        // This design has no bypass on these controllers.
        if (p.subsystem_device_id == 0x3037 && is_intel(p, {0x1898, 0x1892})) p.feature = FEATURE_NA;
        // Ports sharing one bypass descriptor: only those on the lowest bus control it.
        if (p.subsystem_device_id == 0x3043) {
            for (size_t q = 0; q < count; ++q) {
                const eth_device_entry &other = ports[q];
                if (same_descriptor(p, other) && p.bypass_control == 1 && p.bus > other.bus) p.bypass_control = 0;
            }
        }
    }
}
