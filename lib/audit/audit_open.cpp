// velm_open as the audit runs it: no fault of an input file stops it. The
// readers report each faulty line and leave it out (tables/findings.h); a
// file that cannot be read at all is a finding too, and the open goes on
// without it. One open: what it finds is what the checks then audit.

#include "audit/audit_open.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/options.h"
#include "pipeline/pipeline.h"
#include "tables/machine.h"

namespace velm::audit {

namespace {

struct InputOption {
    bool Options::*flag;
    std::string Options::*file;
};

// In the order velm_open reads them.
const InputOption kInputs[] = {
    {&Options::smbios_flag, &Options::smbios_file_name},
    {&Options::config_flag, &Options::config_file_name},
    {&Options::RXM_name_flag, &Options::RXM_name_file_name},
};

// Where a finding's file stands in the reading order.
size_t reading_rank(const Options &options, const Finding &finding) {
    for (size_t k = 0; k < std::size(kInputs); ++k) {
        if (options.*kInputs[k].flag && finding.file == options.*kInputs[k].file) return k;
    }
    return std::size(kInputs);
}

}  // namespace

velm_status open_for_audit(Findings &findings) {
    const Options options = options_from_settings();
    velm_status rc = open_machine(options, true);
    if (rc != VELM_OK) return rc;  // the machine itself cannot be read

    // File by file as velm reads them, each by its lines.
    std::vector<Finding> ordered = current_machine().input_findings.list();
    std::stable_sort(ordered.begin(), ordered.end(), [&options](const Finding &a, const Finding &b) {
        size_t rank_a = reading_rank(options, a);
        size_t rank_b = reading_rank(options, b);
        return rank_a != rank_b ? rank_a < rank_b : a.line < b.line;
    });
    for (Finding &finding : ordered) findings.add(std::move(finding));
    return rc;
}

}  // namespace velm::audit
