// velm -check: the audit's findings, one per line, and a summary line.

#include <cstdio>
#include <string>

#include "audit/audit.h"
#include "audit/audit_open.h"
#include "audit/check_report.h"
#include "audit/evidence.h"
#include "tables/tables.h"
#include "text/escape.h"
#include "text/messages.h"

namespace {

using velm::audit::Finding;
using velm::audit::Findings;
using velm::audit::Severity;

// The first subject that applies wins: file, then slot entry, then the first listed port. Slot and
// port indexes are checked against the tables, so a negative or too large one falls through
// instead of reading outside them.
std::string subject_of(const velm::Machine &machine, const Finding &finding) {
    if (!finding.file.empty()) return "file " + velm::text::hex_escape(finding.file);
    if (finding.slot >= 0 && static_cast<size_t>(finding.slot) < machine.slots.size()) {
        return velm::audit::describe_slot(machine.slots[static_cast<size_t>(finding.slot)]);
    }
    if (!finding.ports.empty() && finding.ports.front() >= 0 &&
        static_cast<size_t>(finding.ports.front()) < machine.ports.size()) {
        return velm::audit::describe_port(machine.ports[static_cast<size_t>(finding.ports.front())]);
    }
    return "slot table";
}

void print_finding(FILE *out, const velm::Machine &machine, const Finding &finding) {
    std::string subject = subject_of(machine, finding);
    // The widths are minimums: "entry-no-port" has 13 characters and gets 7 blanks of padding,
    // while a kind over 20 is printed whole and shifts the rest of its line.
    std::fprintf(out, "%-7s %-20s %s: %s", velm::audit::severity_word(finding.severity), finding.kind, subject.c_str(),
                 finding.message.c_str());
    if (!finding.advice.empty()) std::fprintf(out, "; %s", finding.advice.c_str());
    std::fputc('\n', out);
}

const char *plural(size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

velm_status velm::audit::print_check_report(FILE *out, uint32_t *problems) {
    if (problems == nullptr) {
        velm::error_line("Error: *problems is NULL pointer.\n");
        return VELM_ERR_PARAM_NULL_POINTER;
    }
    *problems = 0;
    // One list takes both stages. The open adds the faults of the input files first and
    // audit_tables appends its own sorted findings, so the file faults head the report. When the
    // open fails, nothing is printed and *problems stays 0.
    Findings findings;
    velm_status rc = velm::audit::open_for_audit(findings);
    if (rc != VELM_OK) return rc;
    // Taken after the open, so that the audit and the printed subjects use the same tables, which
    // the slot and port indexes in the findings refer to.
    const velm::Machine &machine = velm::current_machine();
    velm::audit::audit_tables(machine, findings);

    for (const Finding &finding : findings.list()) print_finding(out, machine, finding);
    size_t errors = findings.count(Severity::error);
    size_t warnings = findings.count(Severity::warning);
    std::fprintf(out, "summary: %zu error%s, %zu warning%s, %zu info\n", errors, plural(errors), warnings,
                 plural(warnings), findings.count(Severity::info));
    *problems = static_cast<uint32_t>(findings.problems());
    // A script reads this: a list cut short must not pass for a clean machine.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) return VELM_ERR_CLOSE_FILE;
    return VELM_OK;
}

extern "C" velm_status velm_print_check_report(uint32_t *problems) {
    return velm::audit::print_check_report(stdout, problems);
}
