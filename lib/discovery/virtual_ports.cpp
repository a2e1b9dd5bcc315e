#include "discovery/virtual_ports.h"

#include <dirent.h>

#include <cstring>

#include "discovery/pci_probe.h"
#include "lifecycle/messages.h"
#include "report/port_report.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/name_index.h"
#include "tables/tables.h"

void for_each_virtual_interface(const char *eth_name_filter,
                                const std::function<void(const char *eth_name, const char *mac_address)> &visit) {
    velm::sys::Directory dir(velm::sys::machine_path("/sys/class/net"));
    if (!dir) return;
    velm::debug_line("Get all virtual eth device under /sys/class/net\n");
    // The ports of the table are interfaces whose link the scan read and
    // found outside /devices/virtual/; their links are not read again.
    uint32_t count = velm_system_environment_info.eth_device_number;
    const NameIndex<eth_device_entry> ports(velm_eth_device_mapping, count < kMaxPorts ? count : kMaxPorts,
                                            &eth_device_entry::eth_name);
    while (const dirent *entry = dir.next()) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "lo") == 0) continue;
        if (!ports.equal(name).empty()) continue;
        if (get_eth_device_pcie_info(name, kProbeClassify) != kProbeVirtual) continue;
        if (eth_name_filter != nullptr && std::strcmp(eth_name_filter, name) != 0) continue;
        char mac_address[kMacAddressSize];
        get_eth_device_mac_address(name, mac_address, sizeof mac_address);
        visit(name, mac_address);
    }
}

velm_status get_all_virtual_eth_devices_info(const char *eth_name_filter, FILE *out) {
    for_each_virtual_interface(eth_name_filter, [out](const char *eth_name, const char *mac_address) {
        print_result_vlan_one(eth_name, mac_address, out);
    });
    return VELM_OK;
}
