/*
 * Keeps the names of virtual interfaces that a port scan noted and replays them to a visitor, each
 * with its MAC address. Forgetting must come before noting: it empties the list and stamps it with
 * the current net_class_holding value. The walk uses the list only while that stamp is nonzero and
 * still current, and otherwise reads /sys/class/net again.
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

void visit_one(const char *eth_name_filter, const char *name, const Visit &visit) {
    // A null filter lets every name through; a name filtered out costs no MAC address read.
    if (eth_name_filter != nullptr && std::strcmp(eth_name_filter, name) != 0) return;
    char mac_address[kMacAddressSize];
    get_eth_device_mac_address(name, mac_address, sizeof mac_address);
    visit(name, mac_address);
}

// Without a scan in this open (a report over a table filled otherwise), the
// directory is listed now and every link that is not a port's read.
void list_directory(const std::vector<eth_device_entry> &table, const char *eth_name_filter, const Visit &visit) {
    velm::sys::Directory dir(velm::sys::machine_path("/sys/class/net"));
    if (!dir) return;
    velm::debug_line("Get all virtual eth device under /sys/class/net\n");
    const NameIndex<eth_device_entry> ports(table, &eth_device_entry::eth_name);
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "lo") == 0) continue;
        // Known ports drop out by name here, before the costlier look at their link.
        if (!ports.equal(name).empty()) continue;
        if (get_eth_device_pcie_info(name, kProbeClassify) != kProbeVirtual) continue;
        visit_one(eth_name_filter, name, visit);
    }
}

}  // namespace

void forget_virtual_interfaces(velm::VirtualInterfaces &found, bool listed) {
    found.names.clear();
    found.listed = listed;
    found.holding = velm::discovery::net_class_holding();
}

void note_virtual_interface(velm::VirtualInterfaces &found, const char *eth_name) { found.names.emplace_back(eth_name); }

void for_each_virtual_interface(const velm::Machine &machine, const char *eth_name_filter, const Visit &visit) {
    const velm::VirtualInterfaces &found = machine.virtual_interfaces;
    // A stamp of 0 matches no scan, even if the current value is 0 too.
    if (found.holding == 0 || found.holding != velm::discovery::net_class_holding()) {
        list_directory(machine.ports, eth_name_filter, visit);
        return;
    }
    // With a current stamp but no listing, nothing is visited; the directory is not read instead.
    if (!found.listed) return;
    velm::debug_line("Get all virtual eth device under /sys/class/net\n");
    for (const std::string &name : found.names) visit_one(eth_name_filter, name.c_str(), visit);
}
