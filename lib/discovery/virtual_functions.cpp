#include "discovery/virtual_functions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "discovery/net_class.h"
#include "modules/default_panel_names.h"
#include "sys/handles.h"
#include "tables/port_fields.h"
#include "text/bounded_copy.h"
#include "text/field_text.h"
#include "text/joined.h"
#include "text/line_reader.h"
#include "text/messages.h"

namespace {

using velm::text::field_view;

// A physical function of the largest SR-IOV devices has a few hundred VFs.
constexpr uint16_t kMaxVirtfnLinks = 4096;
// A VF's config space reads all-ones for its vendor and device ID.
constexpr uint32_t kAllOnes = 0xFFFF;

// The last component of a link target or a path.
std::string_view last_component(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "0000:bb:dd.f", as the kernel names a PCI function of domain 0.
bool is_pci_slot_name(std::string_view name) {
    constexpr std::string_view kPattern = "0000:xx:xx.x";
    if (name.size() != kPattern.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        bool hex = (name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f');
        if (kPattern[i] == 'x' ? !hex : name[i] != kPattern[i]) return false;
    }
    return true;
}

// The target of a link below /sys/class/net, or empty; the read observer
// hears of `through_links` too where it is a second way to the link.
std::string link_target(const std::string &relative, const std::string &through_links = {}) {
    char target[kDevicePathSize];
    ssize_t length = through_links.empty()
                         ? velm::discovery::read_net_class_link(relative.c_str(), target, sizeof target)
                         : velm::discovery::read_net_class_link(relative.c_str(), target, sizeof target, through_links);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
    return std::string(target, static_cast<size_t>(length));
}

// The target of the port's device/physfn link, or empty: by the device's
// own path where the probe found it walkable.
std::string physfn_target(const eth_device_entry &port, const std::string &eth) {
    std::string through_links = velm::text::joined({eth, "/device/physfn"});
    if (!port.device_path_walkable) return link_target(through_links);
    return link_target(velm::text::joined({port.device_path, "/physfn"}), through_links);
}

// "0x8086" from a sysfs ID file below /sys/class/net, or kIdNotRead.
uint32_t id_file(const std::string &relative) {
    velm::sys::File file(velm::discovery::open_in_net_class(relative));
    if (!file) return kIdNotRead;
    velm::text::LineReader reader(file.get());
    if (!reader.next()) return kIdNotRead;
    char *end = nullptr;
    unsigned long value = std::strtoul(reader.line(), &end, 16);
    return end == reader.line() || value > 0xFFFF ? kIdNotRead : static_cast<uint32_t>(value);
}

// The index N of the physical function's virtfnN link that leads to `own`.
bool find_vf_index(const std::string &eth, std::string_view own, uint16_t &index) {
    for (uint16_t n = 0; n < kMaxVirtfnLinks; ++n) {
        std::string target = link_target(eth + "/device/physfn/virtfn" + std::to_string(n));
        if (target.empty()) return false;
        if (last_component(target) == own) {
            index = n;
            return true;
        }
    }
    return false;
}

// "LAN3" gives "LAN3 vf2", a default "1 (*)" gives "1 vf2 (*)".
void vf_panel_name(eth_device_entry &vf, const eth_device_entry &pf) {
    std::string panel(field_view(pf.panel_name));
    if (panel.empty()) return;
    std::string_view mark = kDefaultPanelMark;
    bool default_name = panel.size() >= mark.size() && panel.compare(panel.size() - mark.size(), mark.size(), mark) == 0;
    if (default_name) panel.resize(panel.size() - mark.size());
    panel += " vf" + std::to_string(vf.vf_index);
    if (default_name) panel += mark;
    velm::text::copy_text(vf.panel_name, panel);
}

// The slot, panel name and module are the physical function's; a VF
// carries none of its features and no segment.
void take_from_physical_function(eth_device_entry &vf, const eth_device_entry &pf) {
    velm::text::copy_text(vf.slot_name, field_view(pf.slot_name));
    vf.smbios_type = pf.smbios_type;
    vf.bus_order = pf.bus_order;
    velm::text::copy_text(vf.model, field_view(pf.model));
    vf_panel_name(vf, pf);
}

std::string own_slot_name(const eth_device_entry &port) {
    return std::string(last_component(field_view(port.device_path)));
}

}  // namespace

bool set_aside_virtual_function(eth_device_entry &port, std::vector<eth_device_entry> &aside) {
    // Only a PCI function itself can be one; a paravirtual or USB device below it is not.
    if (port.is_usb || port.fun == kNoPciLocation) return false;
    std::string eth(field_view(port.eth_name));
    std::string physfn(last_component(physfn_target(port, eth)));
    if (!is_pci_slot_name(physfn)) return false;
    std::string own = own_slot_name(port);
    if (!is_pci_slot_name(own)) return false;
    velm::text::copy_text(port.physfn, physfn, kPhysfnSize);
    uint16_t index = 0;
    port.vf_index = find_vf_index(eth, own, index) ? index : 0;
    if (port.vendor_id == kAllOnes && port.device_id == kAllOnes) {
        port.vendor_id = id_file(eth + "/device/vendor");
        port.device_id = id_file(eth + "/device/device");
    }
    port.feature = FEATURE_NA;
    port.seg = kNoSegment;
    // Its physical function's module, once attached; else what an unknown port shows.
    velm::text::copy_text(port.model, "ID not found");
    velm::debug_line("%s: virtual function %u of %s\n", port.eth_name, port.vf_index, port.physfn);
    aside.push_back(std::move(port));
    return true;
}

int32_t physical_function_index(const std::vector<eth_device_entry> &ports, const eth_device_entry &vf,
                                uint32_t physical) {
    if (physical > ports.size()) physical = static_cast<uint32_t>(ports.size());
    for (uint32_t i = 0; i < physical; ++i) {
        const eth_device_entry &port = ports[i];
        if (!port.is_usb && last_component(port.device_path) == vf.physfn) return static_cast<int32_t>(i);
    }
    return -1;
}

void attach_virtual_functions(std::vector<eth_device_entry> &ports, std::vector<eth_device_entry> vfs) {
    auto physical = static_cast<uint32_t>(ports.size());
    auto pf_of = [&ports, physical](const eth_device_entry &vf) -> uint32_t {
        int32_t pf = physical_function_index(ports, vf, physical);
        return pf < 0 ? physical : static_cast<uint32_t>(pf);  // not found: after every physical function
    };
    std::vector<std::pair<uint32_t, size_t>> order;
    for (size_t k = 0; k < vfs.size(); ++k) order.emplace_back(pf_of(vfs[k]), k);
    std::sort(order.begin(), order.end(), [&vfs, physical](const auto &a, const auto &b) {
        const eth_device_entry &x = vfs[a.second];
        const eth_device_entry &y = vfs[b.second];
        if (a.first != b.first) return a.first < b.first;
        if (a.first < physical && x.vf_index != y.vf_index) return x.vf_index < y.vf_index;
        auto location = [](const eth_device_entry &port) { return std::make_tuple(port.bus, port.dev, port.fun); };
        if (location(x) != location(y)) return location(x) < location(y);
        return x.eth_name < y.eth_name;
    });
    ports.reserve(ports.size() + order.size());
    for (const auto &[pf, k] : order) {
        ports.push_back(std::move(vfs[k]));
        if (pf < physical) take_from_physical_function(ports.back(), ports[pf]);
    }
}
