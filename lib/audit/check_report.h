#pragma once

// velm -check: the audit's findings, one per line, and a summary line.

#include <cstdint>
#include <cstdio>

#include "libvelm.h"

namespace velm::audit {

// velm_print_check_report into `out` (velm_print_check_report: standard
// output; a capture, which runs it for what it reads: memory it drops).
// It opens the library itself, as velm_print_check_report does; its error
// lines go where the message stream points.
velm_status print_check_report(FILE *out, uint32_t *problems);

}  // namespace velm::audit
