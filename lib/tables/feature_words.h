#pragma once

// The words of the feature codes, as the reports and the catalogue listing
// print them and as -f accepts them.

#include <cstdint>

// "POE", "A_BYPASS", ... for the eight codes with a word of their own; "unknown"
// for any other code (0 included: the port report words code 0 itself).
const char *feature_word(uint8_t code);

// The code of a -f word (already upper-cased), compared exactly; 0 for any other word.
uint8_t feature_filter_code(const char *word);
