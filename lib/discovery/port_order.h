#pragma once

// The order of the port table: by PCI location (then interface name), or
// with -sort_slotname by slot name first. Every later stage, and the rows
// of the reports, follow it.

#include <cstdint>

#include "tables/tables.h"

void swap_ports(eth_device_entry *table, int32_t i, int32_t j);
// 1 when entry a must come after entry b.
int comes_after(const eth_device_entry *table, int32_t a, int32_t b);
int comes_after_by_name(const eth_device_entry *table, int32_t a, int32_t b);

void sort_result_by_bus_dev_function(eth_device_entry *table, int32_t count);
void sort_result_by_slot_name(eth_device_entry *table, int32_t count);
