// velm_open as the audit runs it: an input file that would stop every other
// operation is a finding, and the rest is audited without it.

#include "audit/audit_open.h"

#include <iterator>
#include <string>
#include <string_view>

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

// The line number a reader's message ends in ("... velm.cfg line: 3",
// "... rxm.cfg file line 3"); 0 when it names none.
int line_in(std::string_view message) {
    size_t digits = message.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == message.size()) return 0;
    std::string_view before = message.substr(0, digits + 1);
    if (!before.ends_with(" line: ") && !before.ends_with(" line ")) return 0;
    std::string_view number = message.substr(digits + 1);
    if (number.size() > 9) return 0;
    int line = 0;
    for (char c : number) line = line * 10 + (c - '0');
    return line;
}

}  // namespace

velm_status open_for_audit(Findings &findings) {
    CollectingInputFindings collecting(findings);
    int32_t given[std::size(kInputs)];
    for (size_t k = 0; k < std::size(kInputs); ++k) given[k] = *kInputs[k].flag;

    velm_status rc = VELM_OK;
    for (;;) {
        velm::forget_error_line();
        rc = velm_open();
        if (rc == VELM_OK) break;
        const InputOption *failed = failed_option();
        if (failed == nullptr) break;  // the machine itself cannot be read
        std::string message = velm::text::escape_control_bytes(velm::last_error_line());
        if (message.empty()) message = "velm cannot read this file";
        Finding &finding = findings.add(Severity::error, "input-file", message,
                                        "every other operation stops here: correct the file; the rest is audited "
                                        "without it");
        finding.file = failed->file;
        finding.line = line_in(velm::last_error_line());
        *failed->flag = 0;
    }
    for (size_t k = 0; k < std::size(kInputs); ++k) *kInputs[k].flag = given[k];
    return rc;
}

}  // namespace velm::audit
