#pragma once

// The -json document (velm_print_json_report) written to any stream: the
// command reads this machine's document back to compare it with another's.

#include <cstdint>
#include <cstdio>

#include "libvelm.h"

namespace velm::report {

velm_status write_json_report(FILE *stream, uint8_t command_major, uint8_t command_minor);

}  // namespace velm::report
