#include "modules/rxm_z338.h"

#include <algorithm>
#include <string_view>

#include "modules/module_vendor.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/hex_number.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

constexpr uint32_t kRxmZ338SubsystemDevice = 0x204A;
constexpr int kMaxPathComponents = 30;
constexpr size_t kLocationText = 16;  // what follows "0000:" in a component, at most

struct Components {
    std::string_view part[kMaxPathComponents];
    int count = 0;
};

// The first 30 non-empty components of a device path.
Components split_path(std::string_view path) {
    Components c;
    std::string_view rest = path;
    while (!rest.empty() && c.count < kMaxPathComponents) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) c.part[c.count++] = part;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return c;
}

// "5e:00.3" (after the domain) as bus, device, function; false with fewer than three parts.
bool parse_location(std::string_view text, uint8_t location[3]) {
    text = text.substr(0, kLocationText);
    debug_line("check %s\n", text);
    const auto is_separator = [](char c) { return c == ':' || c == '.'; };
    int found = 0;
    for (size_t at = 0; found < 3;) {
        while (at < text.size() && is_separator(text[at])) ++at;
        if (at == text.size()) break;
        size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view part = text.substr(at, end - at);
        debug_line("%s\n", part);
        location[found++] = static_cast<uint8_t>(velm::text::hex_value(part) & 0xFF);
        at = end;
    }
    if (found < 3) return false;
    debug_line("BUS:DEV.FUN: %x %x %x\n", location[0], location[1], location[2]);
    return true;
}

}  // namespace

// The module's network interfaces sit below a PCI device that carries its
// subsystem IDs, so the device path is searched from the interface towards
// the root.
int32_t identify_rxm_z338(velm::Machine &machine, uint32_t index, FunctionSubsystemIds &subsystem_ids) {
    if (index >= machine.ports.size()) return 0;
    eth_device_entry &port = machine.ports[index];
    // The device path as a C string would hold it: to its first NUL, within the field's size.
    std::string_view path(port.device_path);
    path = path.substr(0, std::min(path.find('\0'), static_cast<size_t>(kDevicePathSize - 1)));
    debug_line("velm_check_RXM_Z338 Splitting string \"%s\" into tokens:\n", path);
    Components components = split_path(path);
    if (velm::debug_on()) {
        for (int i = 0; i < components.count; ++i) debug_line("%s\n", components.part[i]);
    }

    for (int i = components.count - 1; i >= 0; --i) {
        std::string_view component = components.part[i];
        // Only PCI domain 0 is known.
        if (component.substr(0, 5) != "0000:") continue;
        uint8_t location[3] = {};
        if (!parse_location(component.substr(5), location)) continue;
        uint32_t subsystem_vendor = kIdNotRead;
        uint32_t subsystem_device = kIdNotRead;
        // The path up to this component is the function's own directory.
        std::string_view function_dir = path.substr(0, static_cast<size_t>(component.data() + component.size() - path.data()));
        subsystem_ids.read(function_dir, location, &subsystem_vendor, &subsystem_device);
        debug_line("%d %x %x!\n", static_cast<int>(index), subsystem_vendor, subsystem_device);
        if (subsystem_vendor == MODULE_VENDOR_ID && subsystem_device == kRxmZ338SubsystemDevice) {
            velm::text::copy_text(port.model, "RXM-Z338");
            velm::text::copy_text(port.panel_name, "N/A");
            port.feature = FEATURE_NA;
            return 1;
        }
    }
    return 0;
}
