#pragma once

// The findings of the audit (velm -check): one entry per thing that is wrong
// with, or worth knowing about, the slot records, the ports and the input
// files. The audit's checks fill the list after the library is open; while
// the audit opens the library, the readers of the input files report into
// the open machine's list what would otherwise stop velm_open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velm::audit {

enum class Severity : uint8_t { error, warning, info };

// "error", "warning" or "info".
const char *severity_word(Severity severity);

struct Finding {
    Severity severity = Severity::info;
    const char *kind = "";       // a short word for the kind, "short-record"
    int32_t slot = -1;           // the slot entry it concerns, or -1
    std::vector<int32_t> ports;  // the ports it concerns, the one it is about first
    std::string file;            // the input file it concerns, or empty
    int line = 0;                // the line of that file, 0 when not known
    std::string message;         // what is wrong, with its evidence
    std::string advice;          // what to do about it
};

class Findings {
public:
    Finding &add(Severity severity, const char *kind, std::string message, std::string advice);
    Finding &add(Finding finding);
    const std::vector<Finding> &list() const { return list_; }
    // Hands the list over, leaving this one empty.
    std::vector<Finding> release() { return std::move(list_); }
    size_t count(Severity severity) const;
    // Errors and warnings: what makes the audit fail.
    size_t problems() const { return count(Severity::error) + count(Severity::warning); }

private:
    std::vector<Finding> list_;
};

// What an audit leaves out of an input file for a fault that stops every
// other operation, and audits the rest as if it were absent: the faulty
// line, the record or group the line is in (which the grammar cannot use
// without it), or the file as a whole.
enum class LeftOut { line, record, group, file };

// A reader of an input file is handed `faults`, the list its faults go
// into while an audit opens the library, null otherwise. With a list: adds
// an "input-file" error finding for `line` of `file` (0 when it concerns no
// one line), with `message`, the line velm prints for the fault, and
// returns it; the reader then leaves out what `left_out` says and goes on
// (for a file it cannot read at all, it fails and the open goes on without
// the file). Without: returns null, and the reader stops as it always has.
Finding *input_error(Findings *faults, std::string_view file, std::int64_t line, std::string_view message,
                     LeftOut left_out);

}  // namespace velm::audit
