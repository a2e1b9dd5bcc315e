#pragma once

// The check of one key line, KEY="value", shared by every configuration
// reader. `key` includes its opening double quote ("NAME=\"").
//
// When `line` begins with `key` and, once its trailing blanks and line ends
// are gone, ends with a double quote, the line is replaced by the value
// between them and the result is 1. Otherwise the result is 0; a line that
// does not begin with the key is left as it was, so callers may try several
// keys in turn.
int velm_is_string_format_correct(char *line, const char *key);
