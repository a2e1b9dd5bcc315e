#include "audit/audit.h"

#include <algorithm>
#include <utility>

#include "tables/port_fields.h"
#include "tables/tables.h"

namespace velm::audit {

uint32_t slot_count(const Machine &machine) { return static_cast<uint32_t>(machine.slots.size()); }

uint32_t port_count(const Machine &machine) { return physical_port_count(machine.ports); }

Finding &add_about_slot(Findings &findings, uint32_t slot, Severity severity, const char *kind, std::string message,
                        std::string advice) {
    Finding &finding = findings.add(severity, kind, std::move(message), std::move(advice));
    finding.slot = static_cast<int32_t>(slot);
    return finding;
}

Finding &add_about_port(Findings &findings, uint32_t port, Severity severity, const char *kind, std::string message,
                        std::string advice) {
    Finding &finding = findings.add(severity, kind, std::move(message), std::move(advice));
    finding.ports.push_back(static_cast<int32_t>(port));
    return finding;
}

namespace {

// Input files first, then what concerns the whole slot table, then each
// slot entry and each port in table order.
int group_of(const Finding &finding) {
    // The file is tested first, so a finding that names both a file and a slot is listed with the
    // input files.
    if (!finding.file.empty()) return 0;
    if (finding.slot >= 0) return 2;
    return finding.ports.empty() ? 1 : 3;
}

int64_t place_of(const Finding &finding) {
    int group = group_of(finding);
    int64_t index = group == 2 ? finding.slot : group == 3 ? finding.ports.front() : 0;
    // The group fills the high half and outranks any index: slot 5 gives 2 << 32 | 5, which sorts
    // before port 0 at 3 << 32.
    return static_cast<int64_t>(group) << 32 | index;
}

}  // namespace

void audit_tables(const Machine &machine, Findings &findings) {
    Findings found;
    const PciFunctions functions(machine.ports);
    check_slot_records(machine, functions, found);
    check_records_against_machine(machine, functions, found);
    check_ports(machine, found);
    check_virtual_functions(machine, found);
    check_configuration(machine, found);
    // In order of place, those at one place in the order they were found:
    // the places are sorted, each with its finding's index, and the
    // findings moved once.
    std::vector<Finding> found_list = found.release();
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(found_list.size());
    for (size_t i = 0; i < found_list.size(); ++i) order.emplace_back(place_of(found_list[i]), i);
    std::sort(order.begin(), order.end());
    for (const auto &[place, i] : order) findings.add(std::move(found_list[i]));
}

}  // namespace velm::audit
