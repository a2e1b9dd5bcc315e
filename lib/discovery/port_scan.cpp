#include "discovery/port_scan.h"

#include <dirent.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bypass/bypass_descriptor.h"
#include "discovery/net_class.h"
#include "discovery/pci_probe.h"
#include "discovery/port_order.h"
#include "discovery/slot_matching.h"
#include "discovery/virtual_functions.h"
#include "discovery/virtual_ports.h"
#include "modules/catalogue.h"
#include "modules/controller_fixups.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

using velm::debug_line;

// This design's bypass pair is controlled elsewhere; none of its ports is marked.
constexpr uint32_t kUncontrolledBypassDesign = 0x302E;

constexpr int kTracedPortCount = 512;

bool is_even(uint8_t fun) { return fun % 2 == 0; }

// Model and feature from the catalogue; A_BYPASS and A_BYPASS_I2C ports on
// an even function stand for their bypass pair.
velm_status assign_model_and_feature(eth_device_entry &port) {
    velm::text::copy_text(port.model, catalogue_model_name(port.subsystem_vendor_id, port.subsystem_device_id));
    uint8_t feature = 0;
    if (!catalogue_feature(port.subsystem_vendor_id, port.subsystem_device_id, feature)) return VELM_OK;
    port.feature = feature;
    if (feature == FEATURE_A_BYPASS && is_even(port.fun) && port.subsystem_device_id != kUncontrolledBypassDesign) {
        port.bypass_control = 1;
    }
    if (feature == FEATURE_A_BYPASS_I2C && is_even(port.fun)) return parse_bypass_descriptor(port);
    return VELM_OK;
}

// A port whose device is a PCI function itself (its device path ends in the
// function's name, "0000:bb:dd.f"), or a paravirtual device right below
// one ("0000:bb:dd.f/virtio2"), had that function's subsystem IDs read by
// the probe, from the config file that /sys/bus/pci/devices/<name> leads to.
void remember_own_function(const eth_device_entry &port, PciSubsystemIds &subsystem_ids) {
    // The probe gives functions 0 to 7, or none.
    if (port.fun > 7) return;
    constexpr char kHex[] = "0123456789abcdef";
    const char name[] = {'0', '0', '0', '0', ':', kHex[port.bus >> 4], kHex[port.bus & 15], ':', kHex[port.dev >> 4],
                         kHex[port.dev & 15], '.', kHex[port.fun]};
    std::string_view path(port.device_path);
    size_t slash = path.rfind('/');
    std::string_view own(name, sizeof name);
    if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) != own) {
        // A paravirtual device's IDs were read from its function's config
        // file, the directory above it; a USB adapter's are not PCI IDs.
        size_t parent = slash == std::string_view::npos ? std::string_view::npos : path.rfind('/', slash - 1);
        std::string_view above = slash == std::string_view::npos || slash == 0
                                     ? std::string_view()
                                     : path.substr(parent == std::string_view::npos ? 0 : parent + 1,
                                                   slash - (parent == std::string_view::npos ? 0 : parent + 1));
        if (port.is_usb || above != own) return;
    }
    const uint8_t location[3] = {port.bus, port.dev, port.fun};
    subsystem_ids.remember(location, port.subsystem_vendor_id, port.subsystem_device_id);
}

bool skipped_entry(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "lo") == 0;
}

}  // namespace

velm_status get_all_eth_devices_info(velm::Machine &machine, std::vector<eth_device_entry> &virtual_functions) {
    std::vector<eth_device_entry> &ports = machine.ports;
    ports.clear();
    virtual_functions.clear();
    // The directory velm_open holds (its files are opened relative to it);
    // outside an open, listed by its path.
    velm::sys::Directory own;
    velm::sys::Directory *dir = velm::discovery::held_net_class();
    if (dir != nullptr) {
        dir->rewind();
    } else {
        own = velm::sys::Directory(velm::sys::machine_path("/sys/class/net"));
        dir = &own;
    }
    forget_virtual_interfaces(machine.virtual_interfaces, static_cast<bool>(*dir));
    // The environment check found it moments ago; gone now, it lists no ports.
    if (!*dir) return VELM_OK;
    debug_line("Get all eth device under /sys/class/net\n");

    // The names come first, so that the table is made once at its full size
    // (one entry a name at most, the virtual functions included): grown by
    // doubling, it would hold its half-size copy and the new one at once.
    std::string names;  // each ends with its NUL
    size_t listed = 0;
    while (const dirent *entry = dir->next()) {
        if (skipped_entry(entry->d_name)) continue;
        names.append(entry->d_name, std::strlen(entry->d_name) + 1);
        ++listed;
    }
    ports.reserve(listed);

    // The slot table keeps its locations during the scan; only the
    // statistics of matched entries change.
    const SlotLocationIndex slots(machine.slots);
    PciSubsystemIds subsystem_ids;
    eth_device_entry probed_port;
    const char *const end = names.data() + names.size();
    for (const char *name = names.data(); name < end; name += std::strlen(name) + 1) {
        int32_t probed = get_eth_device_pcie_info(name, kProbeFill, &probed_port);
        if (probed == kProbeVirtual) note_virtual_interface(machine.virtual_interfaces, name);
        if (probed < 0) continue;
        // A virtual function takes no place among the physical ports.
        if (set_aside_virtual_function(probed_port, virtual_functions)) continue;
        ports.push_back(std::move(probed_port));
        auto index = static_cast<uint32_t>(ports.size() - 1);
        remember_own_function(ports.back(), subsystem_ids);
        if (match_port_to_slot(machine, index, slots, subsystem_ids) == 0) {
            velm_status rc = assign_model_and_feature(ports.back());
            if (rc != VELM_OK) return rc;
        }
        // The trace has always marked the 512th port, where the table once ended.
        if (ports.size() == kTracedPortCount) {
            debug_line("Detect physical NIC ports are reaching max support number %d.\n", kTracedPortCount);
        }
    }

    auto count = static_cast<int32_t>(ports.size());
    sort_result_by_bus_dev_function(ports.data(), count);
    if (machine.options.sort_slotname) sort_result_by_slot_name(ports.data(), count);
    assign_bus_high_low(ports);
    apply_controller_fixups(ports);
    return VELM_OK;
}

void assign_bus_high_low(std::vector<eth_device_entry> &ports) {
    size_t count = ports.size();
    std::string previous;
    uint8_t rank = 0;
    for (size_t i = 0; i < count; ++i) {
        eth_device_entry &port = ports[i];
        if (port.smbios_type != kSmbiosSystemSlot) continue;
        if (port.slot_name != previous) {
            previous = port.slot_name;
            rank = 0;
            debug_line("\n");
        }
        port.bus_order = rank;
        debug_line("%d ", rank);
        if (i + 1 < count) {
            const eth_device_entry &next = ports[i + 1];
            if (next.slot_name == port.slot_name && next.bus != port.bus) ++rank;
        }
    }
    debug_line("\n");
}
