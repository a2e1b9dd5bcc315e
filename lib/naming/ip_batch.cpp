// velm -ipbatch: the names and aliases of the ports as lines for
// `ip -force -batch -`, applied at once without a reboot. Run twice, the
// altname lines fail with "File exists" and -force goes on; the aliases are
// set again to the same text.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/lifecycle.h"
#include "naming/ip_batch.h"
#include "naming/port_names.h"
#include "text/field_text.h"
#include "tables/port_fields.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/escape.h"
#include "text/messages.h"

namespace {

using velm::text::field_text;

// The kernel keeps an alias of at most 255 bytes; ip refuses a longer one
// and ends the whole batch.
constexpr size_t kMaxAlias = 255;
constexpr const char *kNoModel = "ID not found";

// ip -batch cuts a line at "#", splits it at blanks and takes a word that
// starts with a quote for a quoted one: an interface name with such a byte
// (the kernel allows them) cannot be written as a word.
bool is_batch_word(std::string_view word) {
    for (char c : word) {
        if (c == '#' || c == '"' || c == '\'' || c == '\\') return false;
    }
    // Nor one whose bytes would steer a terminal the batch is shown on.
    return !word.empty() && !velm::text::has_control_bytes(word);
}

// The alias goes inside double quotes: a quote or a "#" in a name would end
// it or cut the line, and becomes "_"; control bytes are escaped.
std::string alias_text(std::string_view text) {
    std::string safe(text);
    for (char &c : safe) {
        if (c == '"' || c == '#') c = '_';
    }
    safe = velm::text::hex_escape(safe);
    if (safe.size() > kMaxAlias) {
        size_t cut = kMaxAlias;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    return safe;
}

// "<panel> | <slot> | <module> | <feature> seg <n>", what is unknown left out.
std::string alias_of(const eth_device_entry &port, const velm::naming::PortNames &names) {
    std::vector<std::string> parts;
    if (!names.panel.empty()) parts.push_back(names.panel);
    if (!port.is_usb && shown_slot(port) == SlotShown::named) parts.push_back(field_text(port.slot_name));
    std::string model = field_text(port.model);
    if (!model.empty() && model != kNoModel) parts.push_back(model);
    uint8_t code = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
    if (code != FEATURE_NONE) {
        std::string feature = port_feature_word(port);
        if (is_bypass_feature(code) && port.seg != kNoSegment) feature += " seg " + std::to_string(port.seg);
        parts.push_back(feature);
    }
    std::string alias;
    for (const std::string &part : parts) {
        if (!alias.empty()) alias += " | ";
        alias += part;
    }
    return alias_text(alias);
}

std::string port_lines(const eth_device_entry &port, const velm::naming::PortNames &names) {
    std::string eth = field_text(port.eth_name);
    std::string out;
    // Nothing is renamed here: the proposed name comes as an alternative name too.
    std::vector<std::string> altnames;
    if (!names.proposed.empty()) altnames.push_back(names.proposed);
    altnames.insert(altnames.end(), names.alternatives.begin(), names.alternatives.end());
    for (const std::string &name : altnames) {
        if (name != eth) out += "link property add dev " + eth + " altname " + name + "\n";
    }
    std::string alias = alias_of(port, names);
    if (!alias.empty()) out += "link set dev " + eth + " alias \"" + alias + "\"\n";
    return out;
}

}  // namespace

velm_status velm::naming::print_ip_batch(FILE *to) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    const velm::Machine &machine = velm::current_machine();
    if (velm_naming_scheme_known(machine.options.naming_scheme) == 0) return VELM_ERR_PARAM_OUT_OF_BOUND;
    velm::naming::MachineNames names = velm::naming::name_ports(machine.ports);
    velm::naming::say_panel_names_replaced(names);
    velm::naming::drop_shared_names(names);

    std::string out;
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const eth_device_entry &port = machine.ports[i];
        // Whitespace in a name would have ip run the line against another interface.
        if (!velm::naming::kernel_could_name(velm::text::field_view(port.eth_name), "no lines for it")) continue;
        if (!is_batch_word(field_text(port.eth_name))) {
            velm::error_line("%s: ip -batch cannot name this interface; no lines for it\n",
                             field_text(port.eth_name));
            continue;
        }
        out += port_lines(port, names.ports[i]);
    }
    bool written = std::fwrite(out.data(), 1, out.size(), to) == out.size();
    if (std::fflush(to) != 0) written = false;
    return written ? VELM_OK : VELM_ERR_CLOSE_FILE;
}

extern "C" velm_status velm_print_ip_batch(void) { return velm::naming::print_ip_batch(stdout); }
