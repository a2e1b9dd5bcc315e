// The SR-IOV virtual functions the scan appended after the physical ports:
// each should belong to a physical function velm lists, and none to a
// LAN-bypass port (a VF's traffic never passes the bypass relays: the
// bypass cannot protect it, and SR-IOV on a bypass pair is not supported).

#include <map>
#include <string>
#include <vector>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "discovery/virtual_functions.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"
#include "text/field_text.h"

namespace velm::audit {

void check_virtual_functions(const Machine &machine, Findings &findings) {
    uint32_t physical = physical_port_count(machine.ports);
    auto count = static_cast<uint32_t>(machine.ports.size());
    // One finding per physical function, naming all of its VFs.
    std::map<std::string, std::vector<uint32_t>> orphans;
    std::map<int32_t, std::vector<uint32_t>> on_bypass;
    for (uint32_t i = physical; i < count; ++i) {
        const eth_device_entry &vf = machine.ports[i];
        int32_t pf = physical_function_index(machine.ports, vf, physical);
        if (pf < 0) {
            orphans[velm::text::field_text(vf.physfn)].push_back(i);
            continue;
        }
        uint8_t code = machine.ports[pf].feature & static_cast<uint8_t>(~kFeatureMismatch);
        if (is_bypass_feature(code)) on_bypass[pf].push_back(i);
    }
    for (const auto &[physfn, vfs] : orphans) {
        Finding &finding = add_about_port(
            findings, vfs.front(), Severity::warning, "vf-without-pf",
            std::to_string(vfs.size()) + " virtual function(s) of the physical function " +
                velm::text::hex_escape(physfn) +
                ", which has no network interface here: they show no slot or panel name",
            "bind the physical function's network driver, or move its interface back into this network namespace");
        finding.ports.insert(finding.ports.end(), vfs.begin() + 1, vfs.end());
    }
    for (const auto &[pf, vfs] : on_bypass) {
        const eth_device_entry &port = machine.ports[pf];
        Finding &finding = add_about_port(
            findings, vfs.front(), Severity::error, "vf-on-bypass",
            std::to_string(vfs.size()) + " virtual function(s) on the LAN-bypass port " +
                quoted(velm::text::field_text(port.eth_name)) +
                ": bypass and SR-IOV do not combine, the VFs' traffic is not bypassed",
            "set the physical function's sriov_numvfs to 0");
        finding.ports.insert(finding.ports.end(), vfs.begin() + 1, vfs.end());
    }
}

}  // namespace velm::audit
