#pragma once

// velm -a, -d, -f, -p: the port table.

#include <cstdint>
#include <cstdio>

#include "libvelm.h"

namespace velm::report {

// velm_print_scan_result into `out` (velm_print_scan_result: standard
// output; a capture: memory), which also gives the number of rows it
// listed (ports and virtual interfaces) in `*rows` when `rows` is not null:
// the command says so when a filter matched nothing. The library's error
// and trace lines go where the message stream points (text/messages.h).
velm_status print_scan_result(FILE *out, char *eth_name, char *feature, char *pci_address, uint32_t *rows);

}  // namespace velm::report
