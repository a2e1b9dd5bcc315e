#pragma once

// The port report's pieces, shared by the terminal and the file report: the
// header line, one fixed-width row per port or virtual interface, the legend.

#include <cstdint>
#include <cstdio>
#include <span>

#include "libvelm.h"
#include "tables/machine.h"
#include "tables/tables.h"

void print_report_header(FILE *out);

// The row of `port`. Clears the port's feature
// mismatch flag: the "(!)" shows on the first report only.
void print_port_row(FILE *out, eth_device_entry &port);
// The same on standard output.
void print_result_one(eth_device_entry &port);

// The row of a virtual interface; `out` null means standard output.
void print_result_vlan_one(const char *eth_name, const char *mac_address, FILE *out);
// The rows of the virtual interfaces (for_each_virtual_interface), with a
// filter only of the one of exactly that name; `out` null means standard
// output. Adds the rows printed to `*rows` when given. Always 0.
velm_status get_all_virtual_eth_devices_info(const velm::Machine &machine, const char *eth_name_filter, FILE *out,
                                             uint32_t *rows = nullptr);

// With `virtual_functions` (the report listed one), also what "vfN" means.
void print_report_legend(FILE *out, bool virtual_functions = false);

// The port report on standard output of the ports `ports` (indexes of the
// port table, in the order given) and every virtual interface, as the
// unfiltered report lists them.
void print_port_table_of(velm::Machine &machine, std::span<const uint32_t> ports);
