/*
 * Builds interface names from slot designations, USB directory names and PCI locations, and tests
 * finished names against the limits on interface and alternative names. The builders return text
 * without testing it, so a caller passes the result to a checker before using it, as the .link
 * writer does. Checkers return null for a usable name, or a string literal that completes a
 * sentence and needs no freeing. Everything works on its arguments alone, with no shared state and
 * no required call order. Letters and digits are compared as ASCII ranges, so the locale cannot
 * change a name.
 */
#include "naming/name_rules.h"

#include <vector>

#include "libvelm.h"

namespace velm::naming {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Empty text gives false, which lets the USB parser refuse a missing number with this one test.
bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return !text.empty();
}

// The rule a byte of a name breaks, or null.
const char *byte_problem(char c) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and miss
    // the upper bound.
    unsigned char byte = static_cast<unsigned char>(c);
    if (is_space(c)) return "it contains whitespace";
    if (byte <= 0x20 || byte >= 0x7F) return "it contains a byte that is not printable ASCII";
    switch (c) {
    case '/': return "it contains \"/\"";
    case ':': return "it contains \":\"";
    case '%': return "it contains \"%\"";
    case '\\': return "it contains \"\\\"";
    case '#': return "it contains \"#\"";
    case '"': return "it contains a double quote";
    case '\'': return "it contains a single quote";
    default: return nullptr;
    }
}

// The rules both kinds of name share.
const char *common_problem(std::string_view name, size_t max) {
    if (name.empty()) return "it is empty";
    for (char c : name) {
        if (const char *problem = byte_problem(c)) return problem;
    }
    if (name.size() > max) {
        // The limit also picks the wording, so a third limit would need its own text here.
        return max == kMaxInterfaceName ? "it is longer than 15 bytes" : "it is longer than 127 bytes";
    }
    if (all_digits(name)) return "it is all digits";
    if (name == "." || name == "..") return "it is \".\" or \"..\"";
    // A digit must follow and nothing else may: "eth0" is refused, while "eth" and "eth0a" pass.
    if (name.size() > 3 && name.substr(0, 3) == "eth" && all_digits(name.substr(3))) {
        return "it has the kernel's own form eth<number>";
    }
    return nullptr;
}

}  // namespace

const char *kernel_name_problem(std::string_view name) {
    if (name.empty()) return "it is empty";
    // Bytes are tested singly, not as UTF-8, so a character encoded as C3 A0 is refused for its
    // second byte.
    for (char c : name) {
        // The kernel's isspace() takes the Latin-1 no-break space too.
        if (is_space(c) || static_cast<unsigned char>(c) == 0xA0) return "it contains whitespace";
        if (c == '/') return "it contains \"/\"";
        if (c == ':') return "it contains \":\"";
    }
    if (name.size() > kMaxInterfaceName) return "it is longer than 15 bytes";
    if (name == "." || name == "..") return "it is \".\" or \"..\"";
    return nullptr;
}

namespace {

// BUS-PORT[.PORT...]:CONFIGURATION.INTERFACE, each part decimal digits.
struct UsbInterface {
    // Views into the parsed text, which must outlive this struct.
    std::vector<std::string_view> ports;
    std::string_view interface;
};

// For "2-1.4:1.0" the dash is at 1 and the colon at 5, so the chain is "1.4", the tail "1.0" and
// the interface "0". On false, out may be partly filled and must not be used.
bool parse_usb_interface(std::string_view text, UsbInterface &out) {
    size_t dash = text.find('-');
    size_t colon = text.find(':');
    if (dash == std::string_view::npos || colon == std::string_view::npos || colon < dash) return false;
    if (!all_digits(text.substr(0, dash))) return false;
    std::string_view chain = text.substr(dash + 1, colon - dash - 1);
    std::string_view tail = text.substr(colon + 1);
    size_t dot = tail.find('.');
    // A second dot in the tail fails here, since the rest after the first dot must be all digits.
    if (dot == std::string_view::npos || !all_digits(tail.substr(0, dot)) || !all_digits(tail.substr(dot + 1))) {
        return false;
    }
    out.interface = tail.substr(dot + 1);
    out.ports.clear();
    for (;;) {
        size_t next = chain.find('.');
        // Without a further dot, next is npos and substr takes the rest. An empty link, as in
        // "1..4", fails the digit test.
        std::string_view port = chain.substr(0, next);
        if (!all_digits(port)) return false;
        out.ports.push_back(port);
        if (next == std::string_view::npos) break;
        chain.remove_prefix(next + 1);
    }
    return true;
}

// Leading zeros dropped: "007" is 7.
std::string_view without_leading_zeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// `mark` and the number of each port on the way, then "i" and the
// interface's number unless it is 0.
void append_usb_ports(std::string &name, const UsbInterface &usb, char mark) {
    // With mark 'p', ports 1 and 4 and interface 2 append "p1p4i2".
    for (std::string_view port : usb.ports) {
        name += mark;
        name += without_leading_zeros(port);
    }
    std::string_view interface = without_leading_zeros(usb.interface);
    if (interface != "0") {
        name += 'i';
        name += interface;
    }
}

}  // namespace

const char *interface_name_problem(std::string_view name) {
    if (const char *problem = common_problem(name, kMaxInterfaceName)) return problem;
    if (name == "all" || name == "default") return "it is \"all\" or \"default\"";
    return nullptr;
}

const char *alternative_name_problem(std::string_view name) { return common_problem(name, kMaxAlternativeName); }

std::string designation_part(std::string_view designation) {
    std::string part;
    for (char c : designation) {
        if (is_upper(c)) {
            part += static_cast<char>(c - 'A' + 'a');
        } else if (is_lower(c) || is_digit(c)) {
            part += c;
        }
    }
    return part;
}

std::string slot_port_name(std::string_view designation, unsigned number) {
    static const char kHex[] = "0123456789abcdef";
    std::string digits;
    // Runs at least once, so 0 gives "0". Digits come out lowest first and go in at the front: 26
    // gives "a", then "1a".
    do {
        digits.insert(digits.begin(), kHex[number % 16]);
        number /= 16;
    } while (number != 0);
    std::string name = designation_part(designation);
    name += 'p';
    name += digits;
    return name;
}

std::string onboard_port_name(std::string_view designation) { return designation_part(designation); }

std::string usb_port_name(std::string_view usb_interface) {
    UsbInterface parsed;
    if (!parse_usb_interface(usb_interface, parsed)) return {};
    std::string name = "usb";
    append_usb_ports(name, parsed, 'p');
    return name;
}

std::string location_name(uint8_t bus, uint8_t dev, uint8_t fun, std::string_view usb_interface, int shared_index) {
    std::string name = "p";
    name += std::to_string(bus);
    name += 's';
    name += std::to_string(dev);
    name += 'f';
    name += std::to_string(fun);
    UsbInterface parsed;
    // Text that does not parse adds nothing, leaving the PCI part alone as the name.
    if (!usb_interface.empty() && parse_usb_interface(usb_interface, parsed)) append_usb_ports(name, parsed, 'u');
    // Index 0 still adds "d0"; only a negative index leaves the suffix out.
    if (shared_index >= 0) {
        name += 'd';
        name += std::to_string(shared_index);
    }
    return name;
}

}  // namespace velm::naming

extern "C" int32_t velm_naming_scheme_known(int32_t scheme) {
    // The -link and -ipbatch entry points test this before naming ports and return
    // VELM_ERR_PARAM_OUT_OF_BOUND on 0.
    return scheme >= 1 && scheme <= velm::naming::kCurrentNamingScheme ? 1 : 0;
}
