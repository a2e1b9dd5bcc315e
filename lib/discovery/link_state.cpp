#include "discovery/link_state.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "discovery/net_class.h"
#include "sys/handles.h"
#include "text/field_text.h"
#include "text/trim.h"

namespace velm::discovery {

namespace {

// The name becomes one component of the path: a slash or dot name would lead to another directory,
// and a NUL would end the path early.
bool usable_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Where an interface's files are opened: by its own directory, opened once,
// where the scan found its link's target of the kernel's form (each open by
// name walks the link and the whole device path again); by its name below
// /sys/class/net otherwise. The read observer hears of each file by its name.
class InterfaceFiles {
public:
    explicit InterfaceFiles(std::string_view eth_name) : name_(eth_name) {}
    InterfaceFiles(std::string_view eth_name, const std::string &interface_dir)
        : name_(eth_name), dir_(open_directory_in_net_class(interface_dir)) {}

    bool usable() const { return usable_name(name_); }

    sys::Descriptor open(const char *file) const {
        if (dir_) return open_in_interface_directory(dir_, name_, file, sys::InputKind::attribute);
        std::string relative(name_);
        relative += '/';
        relative += file;
        return open_in_net_class(relative, sys::InputKind::attribute);
    }

private:
    std::string_view name_;
    sys::Descriptor dir_;
};

// The file's first line without its line feed; absent when it cannot be
// opened or read (EINVAL for a down interface's carrier and speed).
std::optional<std::string> attribute(const InterfaceFiles &files, const char *file) {
    if (!files.usable()) return std::nullopt;
    sys::Descriptor fd = files.open(file);
    if (!fd) return std::nullopt;
    char buffer[64];
    size_t got = sys::read_once(fd.get(), buffer, sizeof buffer - 1, 0);
    if (got == 0) return std::nullopt;
    std::string_view text(buffer, got);
    text = text.substr(0, text.find('\n'));
    text = trimmed_view(text);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::optional<long long> number(const InterfaceFiles &files, const char *file) {
    std::optional<std::string> text = attribute(files, file);
    if (!text) return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
    return value;
}

LinkState link_state_of(const InterfaceFiles &files) {
    LinkState link;
    link.operstate = attribute(files, "operstate");
    if (std::optional<long long> carrier = number(files, "carrier"); carrier && (*carrier == 0 || *carrier == 1)) {
        link.carrier = *carrier == 1;
    }
    // -1 (SPEED_UNKNOWN) and other nonsense are no speed.
    if (std::optional<long long> speed = number(files, "speed");
        speed && *speed > 0 && *speed <= std::numeric_limits<uint32_t>::max()) {
        link.speed_mbps = static_cast<uint32_t>(*speed);
    }
    if (std::optional<std::string> duplex = attribute(files, "duplex"); duplex && (*duplex == "full" || *duplex == "half")) {
        link.duplex = duplex;
    }
    return link;
}

}  // namespace

LinkState read_link_state(std::string_view eth_name) { return link_state_of(InterfaceFiles(eth_name)); }

LinkState read_link_state(const eth_device_entry &port) {
    std::string_view eth_name = velm::text::field_view(port.eth_name);
    if (!port.device_path_walkable || !usable_name(eth_name)) return read_link_state(eth_name);
    // The probe found the link's target to be the device path, "/net/" and the name.
    std::string interface_dir = port.device_path;
    interface_dir += "/net/";
    interface_dir += eth_name;
    return link_state_of(InterfaceFiles(eth_name, interface_dir));
}

std::optional<int> read_ifindex(std::string_view eth_name) {
    std::optional<long long> index = number(InterfaceFiles(eth_name), "ifindex");
    if (!index || *index <= 0 || *index > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*index);
}

}  // namespace velm::discovery
