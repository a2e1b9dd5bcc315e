// velm -metrics FILE: the exposition written whole, as the textfile
// collector needs (it may read the file at any moment), or to standard
// output for "-".

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "audit/audit.h"
#include "audit/audit_open.h"
#include "libvelm.h"
#include "report/metrics.h"
#include "sys/file_failure.h"
#include "sys/file_replace.h"
#include "tables/machine.h"

extern "C" velm_status velm_write_metrics(const char *file_path) {
    if (file_path == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    // Standard output by the name the safe-replace helper writes through
    // the descriptor itself.
    const std::string path = std::strcmp(file_path, "-") == 0 ? "/dev/stdout" : file_path;

    auto started = std::chrono::steady_clock::now();
    velm::audit::Findings findings;
    velm_status rc = velm::audit::open_for_audit(findings);
    if (rc != VELM_OK) return rc;
    const velm::Machine &machine = velm::current_machine();
    velm::audit::audit_tables(machine, findings);
    velm::report::MetricsRows rows = velm::report::metrics_rows(machine, findings);
    velm::report::ScanTime time;
    time.duration_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    time.timestamp_seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string text = velm::report::metrics_exposition(rows, time);

    velm::sys::ReplaceResult written = velm::sys::replace_file(path, [&text](FILE *out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
    return velm::sys::replace_outcome(file_path, written);
}
