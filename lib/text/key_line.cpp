/*
 * Turns a KEY="value" line into its bare value in place: it matches the key, trims the end, cuts
 * the closing quote and moves the value to the front.
 */
#include "text/key_line.h"

#include <cstring>

#include "text/messages.h"
#include "text/trim.h"

int velm_is_string_format_correct(char *line, const char *key) {
    if (line != nullptr && key != nullptr) {
        size_t key_length = std::strlen(key);
        if (std::strncmp(line, key, key_length) == 0) {
            str_eliminate_end_space(line);
            size_t length = std::strlen(line);
            // The key's own quote can be the closing one: KEY=" alone is an empty value.
            if (length > 0 && line[length - 1] == '"') {
                line[length - 1] = '\0';
                // For KEY=" alone, length and key_length are both 5, so the value starts at 4, on
                // the new terminator, not behind it.
                size_t value_start = length - 1 < key_length ? length - 1 : key_length;
                std::memmove(line, line + value_start, std::strlen(line + value_start) + 1);
                return 1;
            }
        }
    }
    velm::debug_line("can't find %s\n", key == nullptr ? "(null)" : key);
    return 0;
}
