#pragma once

#include <cstdint>
#include <vector>

#include "tables/tables.h"

// The number the last one or two characters of `text` write when they are
// decimal digits (0 to 99); 255 when the text is empty or does not end in a digit.
uint8_t Last2CharToNum(const char *text);

// The number of a slot's name that its ports' segments count from: the
// name's last one or two digits, a note in parentheses after it left out
// ("Slot 12 (B.3.1.255)" gives 12); 255 when it ends in none.
uint8_t slot_segment_number(const char *slot_name);

// Gives every port its bypass segment: slot number x 4 + position in the
// slot / 2 for system-slot ports, 100 + onboard position / 2 for onboard
// ports, 255 for the rest, all kept to 8 bits. A number that wraps onto one
// an earlier port holds for another reason (a slot numbered 64 or more, the
// 313th onboard port and on) is not given: that port gets 255. Always 0.
int velm_assign_bypass_seg(std::vector<eth_device_entry> &ports);
