#pragma once

// A text from outside (firmware, sysfs, the input files) as a JSON string
// literal, quotes included. What is not UTF-8 becomes U+FFFD, one for each
// maximal piece that cannot begin or continue a character (an unfinished
// sequence counts once, and the byte that broke it is read again); quote,
// backslash and the bytes below 0x20 are escaped (\b \t \n \f \r, else
// \u00xx in lower-case hex); everything else, DEL and UTF-8 included, is
// written as it is.

#include <string>
#include <string_view>

namespace velm::report {

void append_json_string(std::string &out, std::string_view text);

}  // namespace velm::report
