/*
 * Trims and upper-cases text in place; the std::string overloads run the char* trims on the
 * string's own buffer and then set its size to match, while trimmed_view only narrows a view by
 * the same blank tests.
 */
#include "text/trim.h"

#include <cstring>

#include "text/messages.h"

namespace {

bool is_leading_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trailing_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

void str_eliminate_header_space(char *s) {
    if (s == nullptr || s[0] == '\0') return;
    velm::debug_line("check head char of !%s!\n", s);
    // The NUL is no blank, so the count stops at the end of an all-blank text.
    size_t count = 0;
    while (is_leading_blank(s[count])) ++count;
    if (count == 0) return;
    velm::debug_line("remove head %zu char ", count);
    // Source and target overlap, hence memmove; the extra byte carries the NUL along.
    std::memmove(s, s + count, std::strlen(s + count) + 1);
    velm::debug_line("!%s!\n", s);
}

void str_eliminate_end_space(char *s) {
    if (s == nullptr || s[0] == '\0') return;
    velm::debug_line("check tail char of !%s!\n", s);
    size_t length = std::strlen(s);
    size_t count = 0;
    // An all-blank text reaches length 0, where s[length - 1] would lie before the buffer.
    while (length > 0) {
        if (!is_trailing_blank(s[length - 1])) break;
        s[--length] = '\0';
        ++count;
    }
    if (count > 0) velm::debug_line("remove tail %zu char !%s!\n", count, s);
}

void str_upper_case(char *s) {
    if (s == nullptr) return;
    for (; *s != '\0'; ++s) {
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 0x20);
    }
}

std::string_view trimmed_view(std::string_view text) {
    while (!text.empty() && is_leading_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_trailing_blank(text.back())) text.remove_suffix(1);
    return text;
}

void str_eliminate_header_space(std::string &s) {
    str_eliminate_header_space(s.data());
    // The trim moved only the NUL, not the string's size; a NUL inside the text cuts it here too,
    // even with nothing trimmed.
    s.resize(std::strlen(s.c_str()));
}

void str_eliminate_end_space(std::string &s) {
    str_eliminate_end_space(s.data());
    s.resize(std::strlen(s.c_str()));
}

