// velm_open as the audit runs it: no fault of an input file stops it. The
// readers report each faulty line and leave it out (tables/findings.h); a
// file that cannot be read at all is a finding, and the library is opened
// again without it.

#include "audit/audit_open.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/lifecycle.h"
#include "pipeline/pipeline.h"
#include "text/escape.h"
#include "text/messages.h"

namespace velm::audit {

namespace {

struct InputOption {
    OpenInput input;
    int32_t *flag;
    const char *file;
};

// In the order velm_open reads them.
const InputOption kInputs[] = {
    {OpenInput::slot_override_file, &g_smbios_flag, g_smbios_file_name},
    {OpenInput::config_file, &g_config_flag, g_config_file_name},
    {OpenInput::module_name_file, &g_RXM_name_flag, g_RXM_name_file_name},
};

const InputOption *failed_option() {
    OpenInput failed = velm_open_failed_input();
    for (const InputOption &option : kInputs) {
        if (option.input == failed && *option.flag != 0) return &option;
    }
    return nullptr;
}

// Where a finding's file stands in the reading order.
size_t reading_rank(const Finding &finding) {
    for (size_t k = 0; k < std::size(kInputs); ++k) {
        if (*kInputs[k].flag != 0 && finding.file == kInputs[k].file) return k;
    }
    return std::size(kInputs);
}

}  // namespace

velm_status open_for_audit(Findings &findings) {
    int32_t given[std::size(kInputs)];
    for (size_t k = 0; k < std::size(kInputs); ++k) given[k] = *kInputs[k].flag;

    Findings unreadable;  // the files opened without
    Findings faults;      // the lines left out by the open that counts
    velm_status rc = VELM_OK;
    for (;;) {
        Findings attempt;
        {
            CollectingInputFindings collecting(attempt);
            velm::forget_error_line();
            rc = velm_open();
        }
        if (rc == VELM_OK) {
            faults = std::move(attempt);
            break;
        }
        const InputOption *failed = failed_option();
        if (failed == nullptr) break;  // the machine itself cannot be read
        CollectingInputFindings collecting(unreadable);
        input_error(failed->file, 0, velm::last_error_line(), LeftOut::file);
        *failed->flag = 0;
    }
    for (size_t k = 0; k < std::size(kInputs); ++k) *kInputs[k].flag = given[k];

    // File by file as velm reads them, each by its lines.
    std::vector<Finding> ordered = unreadable.list();
    ordered.insert(ordered.end(), faults.list().begin(), faults.list().end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const Finding &a, const Finding &b) {
        size_t rank_a = reading_rank(a);
        size_t rank_b = reading_rank(b);
        return rank_a != rank_b ? rank_a < rank_b : a.line < b.line;
    });
    for (Finding &finding : ordered) findings.add(std::move(finding));
    return rc;
}

}  // namespace velm::audit
