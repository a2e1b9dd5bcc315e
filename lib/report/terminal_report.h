#pragma once

// velm -a, -d, -f, -p: the port table on standard output.

#include <cstdint>

#include "libvelm.h"

namespace velm::report {

// velm_print_scan_result, which also gives the number of rows it listed
// (ports and virtual interfaces) in `*rows` when `rows` is not null: the
// command says so when a filter matched nothing.
velm_status print_scan_result(char *eth_name, char *feature, char *pci_address, uint32_t *rows);

}  // namespace velm::report
