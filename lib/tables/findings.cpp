#include "tables/findings.h"

#include <utility>

namespace velm::audit {

namespace {
Findings *collecting = nullptr;
}  // namespace

const char *severity_word(Severity severity) {
    switch (severity) {
    case Severity::error:
        return "error";
    case Severity::warning:
        return "warning";
    case Severity::info:
        break;
    }
    return "info";
}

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

Findings *input_findings() { return collecting; }

CollectingInputFindings::CollectingInputFindings(Findings &findings) : previous_(collecting) { collecting = &findings; }

CollectingInputFindings::~CollectingInputFindings() { collecting = previous_; }

}  // namespace velm::audit
