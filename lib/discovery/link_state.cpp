#include "discovery/link_state.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "discovery/net_class.h"
#include "sys/handles.h"
#include "text/trim.h"

namespace velm::discovery {

namespace {

bool usable_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The file's first line without its line feed; absent when it cannot be
// opened or read (EINVAL for a down interface's carrier and speed).
std::optional<std::string> attribute(std::string_view eth_name, const char *file) {
    if (!usable_name(eth_name)) return std::nullopt;
    sys::Descriptor fd = open_in_net_class(std::string(eth_name) + "/" + file, sys::InputKind::attribute);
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

std::optional<long long> number(std::string_view eth_name, const char *file) {
    std::optional<std::string> text = attribute(eth_name, file);
    if (!text) return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

LinkState read_link_state(std::string_view eth_name) {
    LinkState link;
    link.operstate = attribute(eth_name, "operstate");
    if (std::optional<long long> carrier = number(eth_name, "carrier"); carrier && (*carrier == 0 || *carrier == 1)) {
        link.carrier = *carrier == 1;
    }
    // -1 (SPEED_UNKNOWN) and other nonsense are no speed.
    if (std::optional<long long> speed = number(eth_name, "speed");
        speed && *speed > 0 && *speed <= std::numeric_limits<uint32_t>::max()) {
        link.speed_mbps = static_cast<uint32_t>(*speed);
    }
    if (std::optional<std::string> duplex = attribute(eth_name, "duplex"); duplex && (*duplex == "full" || *duplex == "half")) {
        link.duplex = duplex;
    }
    return link;
}

std::optional<int> read_ifindex(std::string_view eth_name) {
    std::optional<long long> index = number(eth_name, "ifindex");
    if (!index || *index <= 0 || *index > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*index);
}

}  // namespace velm::discovery
