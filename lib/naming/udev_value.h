#pragma once

// Property values for udev's IMPORT{program}, given as blkid -o udev gives
// them: bytes outside [A-Za-z0-9._+-] each become "_" in the plain value,
// and "\xNN" in the KEY_ENC value that follows it.

#include <string>
#include <string_view>
#include <vector>

namespace velm::naming {

bool is_plain_udev_byte(unsigned char c);

// "KEY=value\n", followed by "KEY_ENC=...\n" when the value holds a byte
// outside the plain set.
std::string udev_property(std::string_view key, std::string_view value);

// The same for a list of names, joined by single spaces; each name is
// given as above, the spaces between them are not.
std::string udev_list_property(std::string_view key, const std::vector<std::string> &values);

}  // namespace velm::naming
