// The configuration file's entries against the ports: a FUNCTION/NAME entry
// that reaches no port names nothing, whatever it says.

#include <cstdint>
#include <string>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "lifecycle/lifecycle.h"
#include "pipeline/pipeline.h"
#include "platform/config_reader.h"
#include "text/escape.h"

namespace velm::audit {

namespace {

using velm::platform::ConfigKey;
using velm::platform::UnreachedEntry;

// Reports the broadest cause that holds: no port in the slot, then none with the function, then
// none on the wanted bus. The order matters, since each later message takes for granted that the
// earlier conditions are met.
void check_unreached(Findings &findings, const std::string &file, const UnreachedEntry &entry) {
    bool bus_order = entry.key == ConfigKey::kBusOrder;
    std::string line = (bus_order ? "FUNCTION/NAME/BUS_ORDER=" : "FUNCTION/NAME/FEATURE=") + quoted(entry.value);
    std::string slot = quoted(entry.slot_name);
    std::string function = std::to_string(entry.function);
    Severity severity = Severity::warning;
    std::string why;
    std::string advice;
    if (!entry.slot_has_ports) {
        // Lowered from warning because an entry for an empty slot can be quite correct.
        severity = Severity::info;
        why = "no port sits in slot " + slot;
        advice = "nothing to do for an empty slot; otherwise check the group's SLOT_NAME";
    } else if (!entry.function_has_ports) {
        why = "no port of slot " + slot + " has function " + function;
        advice = "correct the function number: the last digit of the port's PCI address in -a";
    } else {
        // A bus_order of 1 gives "second", which the advice calls H; any other value gives
        // "first", or L.
        why = "no port of slot " + slot + " with function " + function + " is on its " +
              (entry.bus_order == 1 ? "second" : "first") + " bus";
        advice = "correct the bus order: H for the port on the slot's second bus, L for the first";
    }
    Finding &finding = findings.add(severity, "entry-no-port",
                                    "line " + std::to_string(entry.line) + ": " + line + " reaches no port: " + why,
                                    advice);
    // The file name makes this a file finding: audit_tables lists it ahead of those on slots and
    // ports, and the report names the file as its subject.
    finding.file = file;
    // A line number too large for int is stored as 0, while the message still gives it in full.
    finding.line = entry.line <= INT32_MAX ? static_cast<int>(entry.line) : 0;
}

}  // namespace

// Works from the open configuration alone, hence the unnamed machine parameter. Without a
// configuration there are no entries to check and nothing is added.
void check_configuration(const Machine &, Findings &findings) {
    const velm::platform::PlatformConfig *config = velm_open_configuration();
    if (config == nullptr) return;
    for (const UnreachedEntry &entry : config->unreached()) check_unreached(findings, config->file(), entry);
}

}  // namespace velm::audit
