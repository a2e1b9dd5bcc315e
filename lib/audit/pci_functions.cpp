/*
 * Lists the machine's PCI functions once and afterwards answers from that list, reading single
 * attribute files on demand. The constructor that takes ports first runs the plain one, because it
 * attaches device paths only to names already listed. A lookup then opens the file through such a
 * path, or through the bus directory when the function has none. The map holds views of the device
 * paths, not copies, so their text must outlive the object.
 */
#include "audit/pci_functions.h"

#include <fcntl.h>

#include <utility>

#include "discovery/net_class.h"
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
        if (entry->d_name[0] != '.') names_.emplace(entry->d_name, std::string_view());
    }
}

PciFunctions::PciFunctions(const std::vector<eth_device_entry> &ports) : PciFunctions() {
    for (const eth_device_entry &port : ports) {
        if (!port.device_path_walkable) continue;
        std::string_view path = port.device_path;
        // The device's own directory is the function's (a paravirtual
        // device below one ends in a name of its own, which no function has).
        auto named = names_.find(std::string(path.substr(path.rfind('/') + 1)));
        // The first port of a function supplies its path; later ports of the same function change
        // nothing.
        if (named != names_.end() && named->second.empty()) named->second = path;
    }
}

std::optional<std::string> PciFunctions::file(const std::string &name, const char *file) const {
    std::string absolute = kPciDevices + name;
    absolute += '/';
    absolute += file;
    velm::sys::Descriptor fd;
    auto named = names_.find(name);
    if (named != names_.end() && !named->second.empty()) {
        std::string relative(named->second);
        relative += '/';
        relative += file;
        fd = velm::discovery::open_in_net_class_as(relative, absolute);
    } else {
        fd = velm::sys::open_input(AT_FDCWD, velm::sys::machine_path(absolute).c_str());
    }
    velm::sys::File stream(std::move(fd));
    if (!stream) return std::nullopt;
    velm::text::LineReader reader(stream.get());
    // A file that opens but yields no line gives an empty string, distinct from the nothing
    // returned when it cannot be opened.
    if (!reader.next()) return std::string();
    std::string line = reader.line();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace velm::audit
