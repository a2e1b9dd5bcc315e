#pragma once

// In debug mode, the slot table with the statistics of the ports the scan
// matched to each entry; nothing otherwise.
void Debugout_smbios_array();
