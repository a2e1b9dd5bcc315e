/*
 * Collects audit findings in a list and turns input-file faults into entries of it. The result of
 * input_error tells a reader which way to go: null means stop, a finding means leave the faulty
 * part out and go on. Counts by severity are taken from the list at each call, so no totals have
 * to be kept in step.
 */
#include "tables/findings.h"

#include <utility>

namespace velm::audit {

const char *severity_word(Severity severity) {
    switch (severity) {
    case Severity::error:
        return "error";
    case Severity::warning:
        return "warning";
    case Severity::info:
        // Leaves the switch for the final return, which also covers a value outside the enum.
        break;
    }
    return "info";
}

// The reference points into the vector and holds only until the next add, so fill in the remaining
// fields at once.
Finding &Findings::add(Severity severity, const char *kind, std::string message, std::string advice) {
    Finding &finding = list_.emplace_back();
    finding.severity = severity;
    finding.kind = kind;
    finding.message = std::move(message);
    finding.advice = std::move(advice);
    return finding;
}

Finding &Findings::add(Finding finding) { return list_.emplace_back(std::move(finding)); }

size_t Findings::count(Severity severity) const {
    size_t n = 0;
    for (const Finding &finding : list_) n += finding.severity == severity ? 1 : 0;
    return n;
}

Finding *input_error(Findings *faults, std::string_view file, std::int64_t line, std::string_view message,
                     LeftOut left_out) {
    if (faults == nullptr) return nullptr;
    const char *advice = "";
    switch (left_out) {
    case LeftOut::line:
        advice = "every other operation stops at this line: correct it; the rest is audited without it";
        break;
    case LeftOut::record:
        advice = "every other operation stops at this line: correct it; the rest is audited without the record it "
                 "is in";
        break;
    case LeftOut::group:
        advice = "every other operation stops at this line: correct it; the rest is audited without its group";
        break;
    case LeftOut::file:
        advice = "every other operation stops here: correct the file; the rest is audited without it";
        break;
    }
    Finding &finding =
        faults->add(Severity::error, "input-file", std::string(message.empty() ? "velm cannot read this file" : message), advice);
    finding.file = file;
    // A line of 0 or below, or one too large for INT32_MAX, is stored as 0, not known.
    finding.line = line > 0 && line <= INT32_MAX ? static_cast<int>(line) : 0;
    return &finding;
}

}  // namespace velm::audit
