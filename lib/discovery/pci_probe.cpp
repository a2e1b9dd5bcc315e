#include "discovery/pci_probe.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "discovery/net_class.h"
#include "discovery/pci_config.h"
#include "sys/handles.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/hex_number.h"
#include "text/joined.h"
#include "text/messages.h"

namespace {

using velm::debug_line;
using velm::discovery::open_in_net_class;

constexpr std::string_view kVirtualDevices = "/devices/virtual/";
constexpr std::string_view kNetDirectory = "/net/";
constexpr std::string_view kPciDomain0 = "0000:";
constexpr std::string_view kUsbBus = "usb";
constexpr int kMaxComponents = 30;
// Components one and two (../..) never name the device.
constexpr int kFirstDeviceComponent = 2;
// "bb:dd.f" is the shortest location text read.
constexpr size_t kShortestLocation = 7;

std::string interface_path(const char *eth_name, std::string_view leaf = {}) {
    std::string path = "/sys/class/net/";
    path += eth_name;
    path += leaf;
    return path;
}

// The device directory split at "/", empty parts skipped, at most 30 kept.
struct Components {
    std::string_view part[kMaxComponents];
    int count = 0;

    explicit Components(std::string_view path) {
        while (!path.empty() && count < kMaxComponents) {
            size_t slash = path.find('/');
            std::string_view piece = path.substr(0, slash);
            if (!piece.empty()) {
                part[count++] = piece;
                debug_line("%s\n", piece);
            }
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    }

    // The index of the last component from the third on that begins with
    // `prefix`, or -1.
    int last_index_beginning_with(std::string_view prefix) const {
        for (int i = count - 1; i >= kFirstDeviceComponent; --i) {
            if (part[i].starts_with(prefix)) return i;
        }
        return -1;
    }

    // The last component from the third on that begins with `prefix`, or empty.
    std::string_view last_beginning_with(std::string_view prefix) const {
        int i = last_index_beginning_with(prefix);
        return i < 0 ? std::string_view() : part[i];
    }
};

uint8_t hex_pair(char high, char low) {
    const char text[2] = {high, low};
    return static_cast<uint8_t>(velm::text::hex_value(std::string_view(text, sizeof text)));
}

struct Location {
    uint8_t bus = kNoPciLocation;
    uint8_t dev = kNoPciLocation;
    uint8_t fun = kNoPciLocation;
};

// bus, device and function from the end of "0000:bb:dd.f".
Location read_location(std::string_view text, const char *eth_name) {
    Location at;
    if (text.empty()) {
        debug_line("Can't find valid BDF for %s\n", eth_name);
        return at;
    }
    debug_line("last: %s\n", text);
    size_t n = text.size();
    if (n < kShortestLocation) {
        debug_line("Can't find valid BDF for %s\n", eth_name);
        return at;
    }
    char last = text[n - 1];
    at.fun = last >= '0' && last <= '7' ? static_cast<uint8_t>(last - '0') : kNoPciLocation;
    debug_line("0 %s fun:%x\n", text.substr(n - 1, 1), at.fun);
    at.dev = hex_pair(text[n - 4], text[n - 3]);
    debug_line("%s %s dev:%x\n", text.substr(n - 4, 1), text.substr(n - 3, 1), at.dev);
    at.bus = hex_pair(text[n - 7], text[n - 6]);
    debug_line("%s %s bus:%x\n", text.substr(n - 7, 1), text.substr(n - 6, 1), at.bus);
    return at;
}

// Vendor and device ID from the first four bytes of the interface's config
// file, open already; without one, from its uevent.
velm_status vendor_and_device_ids(PciConfigSpace &config, const char *eth_name, uint32_t *vendor_id,
                                  uint32_t *device_id) {
    *vendor_id = kIdNotRead;
    *device_id = kIdNotRead;
    if (config) {
        uint8_t ids[4];
        if (config.read(0, ids, sizeof ids)) {
            *vendor_id = static_cast<uint32_t>(ids[0]) | static_cast<uint32_t>(ids[1]) << 8;
            *device_id = static_cast<uint32_t>(ids[2]) | static_cast<uint32_t>(ids[3]) << 8;
        }
        return VELM_OK;
    }
    // No configuration space: a USB interface tells its IDs in its uevent.
    velm::sys::File uevent(open_in_net_class(std::string(eth_name) + "/device/uevent"));
    if (!uevent) return VELM_ERR_OPEN_FILE;
    read_usb_product(uevent.get(), vendor_id, device_id);
    return VELM_OK;
}

// The function's directory in `device_dir`: the device's own, or for a
// paravirtual device `levels_up` below it, the component at `location_index`
// and those before it.
std::string_view function_dir_of(std::string_view device_dir, const Components &components, int location_index,
                                 int levels_up) {
    if (levels_up == 0) return device_dir;
    std::string_view location = components.part[location_index];
    return device_dir.substr(0, static_cast<size_t>(location.data() + location.size() - device_dir.data()));
}

// The interface's device/config, relative to /sys/class/net. A paravirtual
// device (virtio's "virtioN") is a child of its PCI function, `levels_up`
// directories below it: the function's config file is reached through
// "..", as udev's builtins take the function for such a device.
std::string config_relative(const char *eth_name, int levels_up = 0) {
    std::string relative = eth_name;
    relative += "/device";
    for (int i = 0; i < levels_up; ++i) relative += "/..";
    relative += "/config";
    return relative;
}

// The interface's device/config, open.
PciConfigSpace interface_config(const char *eth_name, int levels_up = 0) {
    return PciConfigSpace(open_in_net_class(config_relative(eth_name, levels_up), velm::sys::InputKind::attribute));
}

// The same file by the path of the function's own directory, `function_dir`,
// when the link's target gave one (see is_kernel_device_dir).
PciConfigSpace interface_config(const char *eth_name, int levels_up, std::string_view function_dir) {
    if (function_dir.empty()) return interface_config(eth_name, levels_up);
    return PciConfigSpace(open_in_net_class(velm::text::joined({function_dir, "/config"}),
                                            config_relative(eth_name, levels_up), velm::sys::InputKind::attribute));
}

// An address file holds one word; longer ones (InfiniBand) are cut here.
constexpr size_t kMaxAddressWord = 64;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first word of the file, blanks before it skipped, at most
// kMaxAddressWord characters: read straight, without a stream's buffer.
void first_word(int fd, char (&word)[kMaxAddressWord + 1]) {
    size_t length = 0;
    char chunk[128];
    for (long long at = 0;;) {
        size_t n = velm::sys::read_once(fd, chunk, sizeof chunk, at);
        at += static_cast<long long>(n);
        for (size_t i = 0; i < n; ++i) {
            if (is_blank(chunk[i])) {
                if (length > 0) return;
                continue;
            }
            word[length++] = chunk[i];
            if (length == kMaxAddressWord) return;
        }
        // Less than was asked for: the file ends here.
        if (n < sizeof chunk) break;
    }
}

// The interface's address file, opened by the link's target `interface_dir`
// when it is not empty (the same file as eth_name/address).
velm_status mac_address_of(const char *eth_name, std::string_view interface_dir, char *mac_address, size_t size) {
    mac_address[0] = '\0';  // no address where the file cannot be read
    std::string relative = velm::text::joined({eth_name, "/address"});
    velm::sys::Descriptor file;
    if (interface_dir.empty()) {
        file = open_in_net_class(relative, velm::sys::InputKind::attribute);
    } else {
        file = open_in_net_class(velm::text::joined({interface_dir, "/address"}), relative,
                                 velm::sys::InputKind::attribute);
    }
    if (!file) {
        debug_line("can't open name %s\n", interface_path(eth_name, "/address"));
        return VELM_ERR_OPEN_FILE;
    }
    char word[kMaxAddressWord + 1] = {};
    first_word(file.get(), word);
    velm::text::copy_text(mac_address, size, word);
    return VELM_OK;
}

}  // namespace

int32_t get_eth_device_pcie_info(const char *eth_name, uint8_t mode, eth_device_entry *filled) {
    if (eth_name == nullptr) return kProbeUnreadable;
    char target[kDevicePathSize];
    ssize_t length = velm::discovery::read_net_class_link(eth_name, target, sizeof target);
    size_t name_length = std::strlen(eth_name);
    // A target that fills the buffer may have been cut, and one too short to
    // end in "/net/" and the name cannot be an interface's link: neither is
    // cut into a device directory.
    if (length < 0 || static_cast<size_t>(length) >= sizeof target ||
        static_cast<size_t>(length) < kNetDirectory.size() + name_length) {
        debug_line("can't readlink %s\n", interface_path(eth_name));
        return kProbeUnreadable;
    }
    target[length] = '\0';
    std::string_view target_text(target, static_cast<size_t>(length));
    if (target_text.find(kVirtualDevices) != std::string_view::npos) {
        debug_line("found vlan %s\n", target);
        return kProbeVirtual;
    }
    if (mode == kProbeClassify) return static_cast<int32_t>(length);

    if (filled == nullptr) return kProbeUnreadable;
    eth_device_entry &port = *filled;
    port = {};

    std::string_view device_dir = target_text.substr(0, target_text.size() - kNetDirectory.size() - name_length);
    velm::text::copy_text(port.device_path, device_dir, kDevicePathSize);
    velm::text::copy_text(port.eth_name, eth_name);

    debug_line("Splitting string \"%s\" into tokens:\n", port.device_path.c_str());
    Components components(device_dir);
    // The kernel puts an interface's directory at <device>/net/<name> and
    // links device to <device>: where the target has that form (and every
    // component of it was split), the device's files are opened by its path,
    // without walking the interface's link and the device link again.
    port.device_path_walkable = target_text.substr(device_dir.size(), kNetDirectory.size()) == kNetDirectory &&
                                target_text.ends_with(eth_name) && components.count < kMaxComponents &&
                                velm::discovery::is_kernel_device_dir(device_dir);
    int location_index = components.last_index_beginning_with(kPciDomain0);
    std::string_view location_text = location_index < 0 ? std::string_view() : components.part[location_index];
    std::string_view usb_text = components.last_beginning_with(kUsbBus);
    // Below a PCI function, other than through USB: a paravirtual device,
    // whose IDs are its function's.
    int levels_up = location_index >= 0 && usb_text.empty() ? components.count - 1 - location_index : 0;
    if (location_text.empty()) debug_line("Can't find valid BDF for %s\n", eth_name);
    port.is_usb = !usb_text.empty();

    Location at = read_location(location_text, eth_name);
    port.bus = at.bus;
    port.dev = at.dev;
    port.fun = at.fun;
    debug_line("eth name: %s\n", port.eth_name.c_str());
    debug_line("net_path: %s\n", port.device_path.c_str());
    debug_line("bus: %x\n", port.bus);
    debug_line("dev: %x\n", port.dev);
    debug_line("fun: %x\n", port.fun);

    // Both pairs of IDs from one open of the function's config file.
    std::string_view function_dir =
        port.device_path_walkable ? function_dir_of(device_dir, components, location_index, levels_up) : "";
    PciConfigSpace config = interface_config(eth_name, levels_up, function_dir);
    // The path is told only when the file could not be opened.
    std::string config_path;
    if (!config) config_path = interface_path(eth_name, config_relative("", levels_up));
    get_pcie_subsystem_vendor_id_device_id(config, config_path.c_str(), &port.subsystem_vendor_id,
                                           &port.subsystem_device_id);
    debug_line("sub vendor id: %x\n", port.subsystem_vendor_id);
    debug_line("sub device id: %x\n", port.subsystem_device_id);
    vendor_and_device_ids(config, eth_name, &port.vendor_id, &port.device_id);
    debug_line("vendor id: %x\n", port.vendor_id);
    debug_line("device id: %x\n", port.device_id);
    char mac_address[kMacAddressSize] = {};
    mac_address_of(eth_name, port.device_path_walkable ? target_text : std::string_view(), mac_address,
                   sizeof mac_address);
    port.mac_address = mac_address;
    debug_line("addr: %s\n", mac_address);
    return static_cast<int32_t>(length);
}

velm_status get_eth_device_mac_address(const char *eth_name, char *mac_address, size_t size) {
    if (mac_address == nullptr || size == 0) return VELM_ERR_PARAM_NULL_POINTER;
    mac_address[0] = '\0';
    if (eth_name == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    return mac_address_of(eth_name, {}, mac_address, size);
}

velm_status get_eth_device_vendor_id_device_id(const char *eth_name, uint32_t *vendor_id, uint32_t *device_id) {
    if (vendor_id == nullptr || device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *vendor_id = kIdNotRead;
    *device_id = kIdNotRead;
    if (eth_name == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    PciConfigSpace config = interface_config(eth_name);
    return vendor_and_device_ids(config, eth_name, vendor_id, device_id);
}

velm_status get_eth_device_subsystem_vendor_id_device_id(const char *eth_name, uint32_t *subsystem_vendor_id,
                                                         uint32_t *subsystem_device_id) {
    if (subsystem_vendor_id == nullptr || subsystem_device_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    *subsystem_vendor_id = kIdNotRead;
    *subsystem_device_id = kIdNotRead;
    if (eth_name == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    PciConfigSpace config = interface_config(eth_name);
    return get_pcie_subsystem_vendor_id_device_id(config, interface_path(eth_name, "/device/config").c_str(),
                                                  subsystem_vendor_id, subsystem_device_id);
}
