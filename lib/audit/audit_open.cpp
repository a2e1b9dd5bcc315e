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
#include "lifecycle/options.h"
#include "pipeline/pipeline.h"
#include "tables/machine.h"
#include "text/escape.h"
#include "text/messages.h"

namespace velm::audit {

namespace {

struct InputOption {
    OpenInput input;
    bool Options::*flag;
    std::string Options::*file;
};

// In the order velm_open reads them.
const InputOption kInputs[] = {
    {OpenInput::slot_override_file, &Options::smbios_flag, &Options::smbios_file_name},
    {OpenInput::config_file, &Options::config_flag, &Options::config_file_name},
    {OpenInput::module_name_file, &Options::RXM_name_flag, &Options::RXM_name_file_name},
};

const InputOption *failed_option(const Options &options) {
    OpenInput failed = velm_open_failed_input();
    for (const InputOption &option : kInputs) {
        if (option.input == failed && options.*option.flag) return &option;
    }
    return nullptr;
}

// Where a finding's file stands in the reading order.
size_t reading_rank(const Options &options, const Finding &finding) {
    for (size_t k = 0; k < std::size(kInputs); ++k) {
        if (options.*kInputs[k].flag && finding.file == options.*kInputs[k].file) return k;
    }
    return std::size(kInputs);
}

}  // namespace

velm_status open_for_audit(Findings &findings) {
    const Options given = options_from_settings();
    Options options = given;

    Findings unreadable;  // the files opened without
    Findings faults;      // the lines left out by the open that counts
    velm_status rc = VELM_OK;
    for (;;) {
        Findings attempt;
        {
            CollectingInputFindings collecting(attempt);
            velm::forget_error_line();
            rc = open_machine(options);
        }
        if (rc == VELM_OK) {
            faults = std::move(attempt);
            break;
        }
        const InputOption *failed = failed_option(options);
        if (failed == nullptr) break;  // the machine itself cannot be read
        CollectingInputFindings collecting(unreadable);
        input_error(options.*failed->file, 0, velm::last_error_line(), LeftOut::file);
        options.*failed->flag = false;
    }
    // The checks see the settings as they were given, not those of the open
    // that left a file out.
    if (rc == VELM_OK) current_machine_to_change().options = given;

    // File by file as velm reads them, each by its lines.
    std::vector<Finding> ordered = unreadable.list();
    ordered.insert(ordered.end(), faults.list().begin(), faults.list().end());
    std::stable_sort(ordered.begin(), ordered.end(), [&given](const Finding &a, const Finding &b) {
        size_t rank_a = reading_rank(given, a);
        size_t rank_b = reading_rank(given, b);
        return rank_a != rank_b ? rank_a < rank_b : a.line < b.line;
    });
    for (Finding &finding : ordered) findings.add(std::move(finding));
    return rc;
}

}  // namespace velm::audit
