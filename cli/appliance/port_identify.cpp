// velm -identify <port> [seconds]: blinks the port's LED as the kernel's
// ETHTOOL_PHYS_ID request does, so that the person at the appliance sees
// which socket it is. The request blocks for the seconds asked (0: until a
// signal); the kernel puts the LED back when it ends, however it ends.

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/appliance/commands.h"
#include "cli/appliance/unit_ports.h"
#include "cli/velm.h"
#include "discovery/link_state.h"
#include "libvelm.h"
#include "sys/handles.h"
#include "text/escape.h"

namespace {

using velm::appliance::UnitPort;

// Keeps the low eight bits of the code, since a process can hand its parent no more than 0 to 255.
int exit_status(velm_status code) { return static_cast<unsigned char>(code); }

constexpr unsigned kDefaultSeconds = 10;
// A day: longer is a typing error, not a wish.
constexpr unsigned long kMaxSeconds = 86400;

// Written in the signal handler and read by the loop over the chosen ports; volatile sig_atomic_t
// is the type the language lets a handler store to.
volatile sig_atomic_t g_stopped = 0;
void stop(int) { g_stopped = 1; }

// How a message names a port: "eth0 (LAN3)".
std::string port_text(const UnitPort &port) {
    // Joined first and escaped as a whole, so the interface name and the panel name both pass
    // through hex_escape.
    std::string text = port.eth_name;
    if (!port.panel.empty()) text += " (" + port.panel + ")";
    return velm::text::hex_escape(text);
}

// The caller must keep an empty word out: a port without a panel or slot-and-port name holds empty
// strings there, and an empty word would equal them. Several matches on one port still give one
// true, so named_ports lists that port once.
bool names(const UnitPort &port, const std::string &word) {
    if (word == port.eth_name || word == port.panel || word == port.slot_port) return true;
    for (const std::string &alternative : port.alternatives) {
        if (word == alternative) return true;
    }
    return false;
}

// The ports `word` names; failing those, an alternative name the kernel
// knows for an interface (ip link property add ... altname).
std::vector<UnitPort> named_ports(const std::vector<UnitPort> &ports, const std::string &word) {
    std::vector<UnitPort> found;
    for (const UnitPort &port : ports) {
        if (!word.empty() && names(port, word)) found.push_back(port);
    }
    // Velm's own names win over the kernel's: the lookup below runs only when no port matched. A
    // word of IFNAMSIZ (16) characters or more is not looked up, so 15 is the longest that reaches
    // if_nametoindex.
    if (!found.empty() || word.empty() || word.size() >= IFNAMSIZ) return found;
    unsigned index = if_nametoindex(word.c_str());
    if (index == 0) return found;
    for (const UnitPort &port : ports) {
        // The kernel resolves the word to an index, and the port with the same index is the one
        // meant. A port whose index cannot be read yields an empty optional, which equals no
        // number.
        if (velm::discovery::read_ifindex(port.eth_name) == static_cast<int>(index)) found.push_back(port);
    }
    return found;
}

// "done" includes a request cut short by a signal. "unsupported" stands apart from "failed"
// because the command ends with a different status for it.
enum class Blink { done, unsupported, failed };

// Blocks for the whole blink. The port's name must be shorter than IFNAMSIZ, which the caller
// checks: the copy below has no bound of its own, and the zeroed ifreq supplies the terminating
// byte.
Blink blink(int fd, const UnitPort &port, unsigned seconds) {
    ethtool_value request{};
    request.cmd = ETHTOOL_PHYS_ID;
    request.data = seconds;
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, port.eth_name.data(), port.eth_name.size());
    ifr.ifr_data = reinterpret_cast<char *>(&request);
    // EINTR means that SIGINT or SIGTERM ended the blink, which is the normal way out of a request
    // for 0 seconds, so it is no failure.
    if (ioctl(fd, SIOCETHTOOL, &ifr) == 0 || errno == EINTR) return Blink::done;
    if (errno == EOPNOTSUPP) {
        std::fprintf(stderr, "velm: %s: its driver cannot blink the port's LED\n", port_text(port).c_str());
        return Blink::unsupported;
    }
    std::fprintf(stderr, "velm: %s: cannot blink the port's LED: %s\n", port_text(port).c_str(), std::strerror(errno));
    return Blink::failed;
}

// Leaves `seconds` untouched when it returns false. A missing word gives the default of 10, while
// an empty one is refused.
bool parse_seconds(const char *word, unsigned &seconds) {
    if (word == nullptr) {
        seconds = kDefaultSeconds;
        return true;
    }
    // strtoul would skip leading spaces and accept a sign, turning "-1" into a huge value, so the
    // first character has to be a digit.
    if (*word < '0' || *word > '9') return false;
    errno = 0;
    char *end = nullptr;
    unsigned long value = std::strtoul(word, &end, 10);
    // Refuses overflow (errno), trailing text such as "10s", and values past a day: 86400 passes,
    // 86401 does not. The limit also makes the cast to unsigned lossless.
    if (errno != 0 || *end != '\0' || value > kMaxSeconds) return false;
    seconds = static_cast<unsigned>(value);
    return true;
}

}  // namespace

int velm_identify_command(char *argument, int argc, char **argv) {
    unsigned seconds = 0;
    // Parsed before the library is opened, so a bad number costs no scan. argv[3] can be printed
    // in the refusal because a missing word never fails to parse.
    if (!parse_seconds(argc > 3 ? argv[3] : nullptr, seconds)) {
        std::fprintf(stderr, "velm: %s: not a number of seconds from 0 to %lu\n",
                     velm::text::hex_escape(argv[3]).c_str(), kMaxSeconds);
        velm_fprint_error_message(stdout, VELM_ERR_PARAM_OUT_OF_BOUND);
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    velm_status rc = velm_open();
    std::vector<UnitPort> ports;
    if (rc == VELM_OK) ports = velm::appliance::unit_ports();
    velm_print_failure_reasons(stderr);
    if (rc != VELM_OK) {
        velm_fprint_error_message(stdout, rc);
        return exit_status(rc);
    }
    // The library can be closed before the blinking, however long that lasts: `ports` holds its
    // own strings.
    velm_close();

    std::string word = argument;
    std::string shown = velm::text::hex_escape(word);
    std::vector<UnitPort> chosen = named_ports(ports, word);
    // Set when the word matched no port but did match a slot. It allows several ports to be chosen
    // and fixes their time at one second each.
    bool slot = false;
    if (chosen.empty()) {
        for (const UnitPort &port : ports) {
            if (!word.empty() && port.slot == word) chosen.push_back(port);
        }
        slot = !chosen.empty();
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "velm: %s: no port or slot of this machine has that name\n", shown.c_str());
        velm_fprint_error_message(stdout, VELM_ERR_NIC_NOT_EXIST);
        return exit_status(VELM_ERR_NIC_NOT_EXIST);
    }
    // A port name has to be unambiguous, or the person would watch the wrong socket; the list
    // shows what the word matched. A slot may well hold several ports, so it is exempt.
    if (chosen.size() > 1 && !slot) {
        std::fprintf(stderr, "velm: %s names %zu ports; blinking none of them:\n", shown.c_str(), chosen.size());
        for (const UnitPort &port : chosen) std::fprintf(stderr, "  %s\n", port_text(port).c_str());
        velm_fprint_error_message(stdout, VELM_ERR_PARAM_OUT_OF_BOUND);
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }

    // Ctrl-C ends the request (no SA_RESTART), and the run with it.
    struct sigaction action{};
    action.sa_handler = stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    velm::sys::Descriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // The request finds its interface by the name in the ifreq, not through the socket's family,
    // so a Unix socket serves where IPv4 sockets cannot be opened.
    if (!fd) fd = velm::sys::Descriptor(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        std::fprintf(stderr, "velm: cannot open a socket for the request: %s\n", std::strerror(errno));
        velm_fprint_error_message(stdout, VELM_ERR_INIT);
        return exit_status(VELM_ERR_INIT);
    }
    // A slot's ports one second each, in turn, each named as it blinks.
    unsigned each = slot ? 1 : seconds;
    velm_status status = VELM_OK;
    // The flag is tested before each port, so a signal that interrupts one blink also keeps the
    // slot's remaining ports from starting.
    for (size_t i = 0; i < chosen.size() && g_stopped == 0; ++i) {
        const UnitPort &port = chosen[i];
        // Guards the unbounded copy in blink().
        if (port.eth_name.size() >= IFNAMSIZ) continue;
        if (slot) {
            std::printf("%s: %s, port %zu of %zu\n", shown.c_str(), port_text(port).c_str(), i + 1, chosen.size());
        } else if (seconds == 0) {
            std::printf("Blinking %s until interrupted\n", port_text(port).c_str());
        } else {
            std::printf("Blinking %s for %u seconds\n", port_text(port).c_str(), seconds);
        }
        // The blink blocks, and on a pipe the line would otherwise stay in the buffer until after
        // the LED had stopped.
        std::fflush(stdout);
        // A slot's other ports still blink after one that cannot.
        Blink result = blink(fd.get(), port, each);
        // The first failure decides the exit status: an unsupported port followed by a failed one
        // ends with VELM_ERR_COMMAND_NOT_SUPPORT.
        if (result == Blink::unsupported && status == VELM_OK) status = VELM_ERR_COMMAND_NOT_SUPPORT;
        if (result == Blink::failed && status == VELM_OK) status = VELM_ERR_INIT;
    }
    if (status != VELM_OK) velm_fprint_error_message(stdout, status);
    return exit_status(status);
}
