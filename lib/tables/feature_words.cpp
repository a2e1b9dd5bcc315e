/*
 * Maps feature codes to words and back by walking one table, so both directions agree.
 */
#include "tables/feature_words.h"

#include <cstring>

#include "tables/tables.h"

namespace {

struct FeatureWord {
    uint8_t code;
    const char *word;
};

constexpr FeatureWord kWords[] = {
    {FEATURE_POE, "POE"},   {FEATURE_A_BYPASS, "A_BYPASS"}, {FEATURE_L_BYPASS, "L_BYPASS"},
    {FEATURE_NA, "N/A"},    {FEATURE_NCSI, "NCSI"},         {FEATURE_1PPS, "1PPS"},
    {FEATURE_NCSI_1PPS, "NCSI/1PPS"}, {FEATURE_A_BYPASS_I2C, "A_BYPASS_I2C"},
};

}  // namespace

const char *feature_word(uint8_t code) {
    for (const FeatureWord &entry : kWords) {
        // The whole byte must match: 0x82, A_BYPASS with the mismatch flag, gives "unknown", so
        // port_feature_word masks the flag first.
        if (entry.code == code) return entry.word;
    }
    return "unknown";
}

uint8_t feature_filter_code(const char *word) {
    if (word == nullptr) return 0;
    for (const FeatureWord &entry : kWords) {
        if (std::strcmp(entry.word, word) == 0) return entry.code;
    }
    // No row carries code 0, so it cannot be mistaken for a match.
    return 0;
}
