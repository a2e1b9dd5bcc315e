/*
 * Prints why input could not be read: the recorded file failure first, then the reason for absent
 * SMBIOS data, which depends on running as root. Without either it prints nothing.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/velm.h"
#include "smbios/search_failures.h"
#include "sys/file_failure.h"
#include "text/escape.h"

void velm_print_failure_reasons(FILE *out) {
    const velm::sys::FileFailure &file = velm::sys::file_failure();
    std::string smbios = velm::smbios::no_data_reason(geteuid() == 0);
    if (file.error == 0 && smbios.empty()) return;
    // Where both streams go to one place, the lines before stay before.
    std::fflush(stdout);
    // The error number was kept with the path, so later calls that change errno do not matter.
    if (file.error != 0) velm::text::print_escaped(out, "velm: %s: %s\n", file.path.c_str(), std::strerror(file.error));
    if (!smbios.empty()) velm::text::print_escaped(out, "velm: %s\n", smbios.c_str());
}
