#pragma once

// The JSON report as a real parser reads it: tests/harness/json_tool.py
// parses the text with Python's json module, strictly, checks it against
// the documented schema and prints it in a form the tests compare.

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velm::test {

struct JsonParse {
    bool valid = false;  // one JSON document of the documented schema
    std::string out;     // the lines of the form asked for, or the parser's "error: ..." line
};

// `form`: "leaves" (PATH TYPE VALUE per value), "rows" (the terminal
// report's rows rebuilt from the document), "sysinfo" (the -sysinfo lines)
// "findings" (the lines of -check) or "metrics" (the samples of -metrics
// but its two times, as the document says they should be).
JsonParse parse_json(const std::string &text, const std::string &form);

// Success when `text` is one valid document; else the parser's complaint.
::testing::AssertionResult IsJsonReport(const std::string &text);

// Path -> "TYPE VALUE": "ports[0].bus" -> "int 1", "ports[0].seg" -> "null",
// "ports[0].eth_name" -> "str \"eth0\"", "ports" -> "list 7". Empty (and a
// test failure) when the text is not a valid document.
std::map<std::string, std::string> json_leaves(const std::string &text);

}  // namespace velm::test
