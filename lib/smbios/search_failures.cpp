#include "smbios/search_failures.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "smbios/entry_point.h"

namespace velm::smbios {

namespace {

struct Failure {
    std::string path;
    int error;           // the errno of a failed open, else 0
    const char *reason;  // what an opened source gave instead of a table, when error is 0
};

std::vector<Failure> opens;    // every failed open of the search
std::vector<Failure> sources;  // one per source that gave no table

const char *result_reason(velm_status rc) {
    if (rc == VELM_ERR_SMBIOS_CHECKSUM) return "wrong entry point checksum";
    if (rc == VELM_ERR_MMAP) return "cannot be read";
    return "no valid SMBIOS table";
}

}  // namespace

void forget_search_failures() {
    opens.clear();
    sources.clear();
}

void note_open_failure(const std::string &path, int error) { opens.push_back({path, error, nullptr}); }

size_t open_failures_noted() { return opens.size(); }

int open_failure_since(size_t mark, std::string *path) {
    if (mark >= opens.size()) return 0;
    if (path != nullptr) *path = opens[mark].path;
    return opens[mark].error;
}

void note_source_failed(size_t mark, const char *source, velm_status rc) {
    if (mark < opens.size()) {
        sources.push_back(opens[mark]);
    } else {
        sources.push_back({source, 0, result_reason(rc)});
    }
}

std::string no_data_reason(bool root) {
    if (sources.empty()) return {};
    std::string reason = "no SMBIOS data: ";
    bool refused = false;
    for (const Failure &source : sources) {
        if (&source != &sources.front()) reason += ", ";
        reason += source.path + ": " + (source.error != 0 ? std::strerror(source.error) : source.reason);
        refused = refused || source.error == EACCES || source.error == EPERM;
    }
    if (refused && !root) reason += "; run as root";
    return reason;
}

}  // namespace velm::smbios
