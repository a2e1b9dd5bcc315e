/*
 * Remembers the names of virtual interfaces in g_found and later passes each with its MAC address
 * to a callback. A scan first calls forget_virtual_interfaces, which empties the list and stamps
 * it with the current holding of the directory, then note_virtual_interface for each name.
 * for_each_virtual_interface uses the list only while that stamp is current, and otherwise walks
 * the directory itself.
 */
#include "discovery/virtual_ports.h"

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/net_class.h"
#include "discovery/pci_probe.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/name_index.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

using Visit = std::function<void(const char *eth_name, const char *mac_address)>;

struct VirtualInterfaces {
    std::vector<std::string> names;
    bool listed = false;         // whether the scan could list the directory
    unsigned long holding = 0;  // the holding of /sys/class/net it listed
};

VirtualInterfaces g_found;

// The filter is tested first, so no MAC address is read for an interface that is passed over. The
// address buffer lives only as long as the visit.
void visit_one(const char *eth_name_filter, const char *name, const Visit &visit) {
    if (eth_name_filter != nullptr && std::strcmp(eth_name_filter, name) != 0) return;
    char mac_address[kMacAddressSize];
    get_eth_device_mac_address(name, mac_address, sizeof mac_address);
    visit(name, mac_address);
}

// Without a scan in this open (a report over a table filled otherwise), the
// directory is listed now and every link that is not a port's read.
void list_directory(const char *eth_name_filter, const Visit &visit) {
    velm::sys::Directory dir(velm::sys::machine_path("/sys/class/net"));
    if (!dir) return;
    velm::debug_line("Get all virtual eth device under /sys/class/net\n");
    uint32_t count = velm_system_environment_info.eth_device_number;
    // The count is capped at kMaxPorts so that the index stays within the port table.
    const NameIndex<eth_device_entry> ports(velm_eth_device_mapping, count < kMaxPorts ? count : kMaxPorts,
                                            &eth_device_entry::eth_name);
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "lo") == 0) continue;
        if (!ports.equal(name).empty()) continue;
        if (get_eth_device_pcie_info(name, kProbeClassify) != kProbeVirtual) continue;
        visit_one(eth_name_filter, name, visit);
    }
}

}  // namespace

void forget_virtual_interfaces(bool listed) {
    g_found.names.clear();
    g_found.listed = listed;
    g_found.holding = velm::discovery::net_class_holding();
}

void note_virtual_interface(const char *eth_name) { g_found.names.emplace_back(eth_name); }

void for_each_virtual_interface(const char *eth_name_filter, const Visit &visit) {
    // Zero is the stamp before any scan; without the first test, two zeros would pass for a
    // current list.
    if (g_found.holding == 0 || g_found.holding != velm::discovery::net_class_holding()) {
        list_directory(eth_name_filter, visit);
        return;
    }
    // The scan of this holding could not list the directory, so nothing is visited and no second
    // attempt is made.
    if (!g_found.listed) return;
    velm::debug_line("Get all virtual eth device under /sys/class/net\n");
    for (const std::string &name : g_found.names) visit_one(eth_name_filter, name.c_str(), visit);
}
