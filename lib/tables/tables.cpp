/*
 * Defines a fixed-capacity global table and a number that starts at 0.
 */
#include "tables/tables.h"

device_mapping_entry DEVICE_MAPPING[MAXIMUM_DEVICE_MAPPING_NUMBER];
uint32_t Orvane_sub_id_number;
