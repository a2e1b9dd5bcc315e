#pragma once

#include <vector>

#include "tables/tables.h"

// Joins slot records that describe one physical slot: a module whose ports
// sit under several PCI roots has several type-9 records with one
// designation. The first keeps the name and the summed port statistics; the
// others lose their name. Always 0.
int velm_handle_multi_root(std::vector<smbios_slot_entry> &slots);
