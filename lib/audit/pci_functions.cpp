/*
 * Answers from sysfs which PCI functions exist, through a set of names filled once by the
 * constructor, and what a function's attribute files say, read afresh at each call.
 */
#include "audit/pci_functions.h"

#include <cstring>

#include "sys/handles.h"
#include "sys/system_root.h"
#include "text/line_reader.h"

namespace velm::audit {

namespace {
constexpr const char *kPciDevices = "/sys/bus/pci/devices/";
}  // namespace

PciFunctions::PciFunctions() {
    velm::sys::Directory devices(velm::sys::machine_path(kPciDevices));
    while (const dirent *entry = devices.next()) {
        // Names that start with a dot, among them "." and "..", are not functions.
        if (entry->d_name[0] != '.') names_.insert(entry->d_name);
    }
}

std::optional<std::string> pci_function_file(const std::string &name, const char *file) {
    velm::sys::File stream(velm::sys::machine_path(kPciDevices + name + "/" + file), "r");
    if (!stream) return std::nullopt;
    velm::text::LineReader reader(stream.get());
    // A file that opens but yields no line gives an empty string, so callers can tell it from one
    // that does not open.
    if (!reader.next()) return std::string();
    std::string line = reader.line();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace velm::audit
