// velm -watch: the cabling view. One line per port, then one per change as
// the kernel announces it: rtnetlink link notifications (RTMGRP_LINK) wake
// velm, which then reads the port's link state from sysfs. Between changes
// it sleeps in poll() without a timeout, so it costs no CPU time.
//
// Lines (fields separated by one space; the slot designation, which may
// hold spaces, is the rest of the line; "-" stands for a field without a
// value):
//   TIME PANEL INTERFACE OPERSTATE SPEED DUPLEX SLOT    the port's link
//   TIME PANEL INTERFACE added SLOT                     a port that appeared
//   TIME PANEL INTERFACE removed SLOT                   a port that went
//   TIME PANEL INTERFACE renamed OLD-NAME               a port's new name
// TIME is UTC, "2026-12-18T10:04:31Z". With -json each line is instead one
// JSON object (JSON Lines).

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/appliance/commands.h"
#include "cli/appliance/unit_ports.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "discovery/link_state.h"
#include "libvelm.h"
#include "report/json_string.h"
#include "sys/handles.h"
#include "text/escape.h"

namespace {

using velm::appliance::UnitPort;
using velm::discovery::LinkState;

int exit_status(velm_status code) { return static_cast<unsigned char>(code); }

std::string now_utc() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string or_dash(const std::string &text) { return text.empty() ? "-" : text; }

class Printer {
public:
    explicit Printer(bool json) : json_(json) {}

    void link(const UnitPort &port, const LinkState &state) {
        if (json_) {
            std::string line = begin("link", port);
            line += ", \"link\": {\"operstate\": ";
            optional_text(line, state.operstate);
            line += ", \"carrier\": ";
            line += state.carrier ? (*state.carrier ? "true" : "false") : "null";
            line += ", \"speed_mbps\": ";
            line += state.speed_mbps ? std::to_string(*state.speed_mbps) : "null";
            line += ", \"duplex\": ";
            optional_text(line, state.duplex);
            put(line + "}}\n");
            return;
        }
        std::string speed = state.speed_mbps ? std::to_string(*state.speed_mbps) : "-";
        put(velm::text::format_escaped("%s %s %s %s %s %s %s\n", now_utc().c_str(), or_dash(port.panel).c_str(), port.eth_name.c_str(),
                  state.operstate.value_or("-").c_str(), speed.c_str(), state.duplex.value_or("-").c_str(),
                  or_dash(port.slot).c_str()));
    }

    void event(const char *what, const UnitPort &port) {
        if (json_) {
            put(begin(what, port) + "}\n");
            return;
        }
        put(velm::text::format_escaped("%s %s %s %s %s\n", now_utc().c_str(), or_dash(port.panel).c_str(), port.eth_name.c_str(), what,
                  or_dash(port.slot).c_str()));
    }

    void renamed(const UnitPort &port, const std::string &old_name) {
        if (json_) {
            std::string line = begin("renamed", port) + ", \"old_eth_name\": ";
            velm::report::append_json_string(line, old_name);
            put(line + "}\n");
            return;
        }
        put(velm::text::format_escaped("%s %s %s renamed %s\n", now_utc().c_str(), or_dash(port.panel).c_str(), port.eth_name.c_str(),
                  old_name.c_str()));
    }

    bool failed() const { return failed_; }

private:
    static void optional_text(std::string &out, const std::optional<std::string> &value) {
        if (value) {
            velm::report::append_json_string(out, *value);
        } else {
            out += "null";
        }
    }
    static void text_or_null(std::string &out, const std::string &value) {
        if (value.empty()) {
            out += "null";
        } else {
            velm::report::append_json_string(out, value);
        }
    }

    std::string begin(const char *event, const UnitPort &port) {
        std::string line = "{\"time\": \"" + now_utc() + "\", \"event\": \"" + event + "\", \"panel_name\": ";
        text_or_null(line, port.panel);
        line += ", \"eth_name\": ";
        velm::report::append_json_string(line, port.eth_name);
        line += ", \"slot_name\": ";
        text_or_null(line, port.slot);
        return line;
    }

    void put(const std::string &line) {
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) failed_ = true;
    }

    bool json_;
    bool failed_ = false;
};

// The ports as the last scan found them, with the link state last printed.
struct Watched {
    UnitPort port;
    LinkState shown;
};

class Watch {
public:
    explicit Watch(Printer &printer) : printer_(printer) {}

    // Scans the machine; false (with the library's reasons printed) when it
    // cannot be read.
    bool scan(std::vector<UnitPort> &ports, velm_status &rc) {
        rc = velm_open();
        if (rc == VELM_OK) ports = velm::appliance::unit_ports();
        velm_print_failure_reasons(stderr);
        if (rc != VELM_OK) return false;
        velm_close();
        return true;
    }

    velm_status start() {
        std::vector<UnitPort> ports;
        velm_status rc = VELM_OK;
        if (!scan(ports, rc)) return rc;
        for (UnitPort &port : ports) {
            Watched watched{std::move(port), {}};
            watched.shown = read_state(watched.port.eth_name);
            printer_.link(watched.port, watched.shown);
            note_index(watched.port.eth_name);
            ports_.push_back(std::move(watched));
        }
        return VELM_OK;
    }

    // A link notification about the interface `index`, called `name` when
    // the kernel sent it.
    void heard(int index, const std::string &name, bool removed) {
        auto known = names_.find(index);
        bool news = known == names_.end() || known->second != name || removed;
        if (removed) names_.erase(index);
        else names_[index] = name;
        if (news) {
            rescan_ = true;
            return;
        }
        changed_.insert(name);
    }

    void lost_track() { rescan_ = true; }

    // What the notifications since the last call changed.
    void settle() {
        if (rescan_) {
            rescan_ = false;
            changed_.clear();
            rescan();
            for (Watched &watched : ports_) show_if_changed(watched);
            return;
        }
        for (const std::string &name : changed_) {
            for (Watched &watched : ports_) {
                if (watched.port.eth_name == name) show_if_changed(watched);
            }
        }
        changed_.clear();
    }

private:
    // The link state of `name`, read between two readings of its ifindex:
    // when the interface was renamed meanwhile and another took its name,
    // the indexes differ and the state is not taken for this port's.
    std::optional<LinkState> read_consistent(const std::string &name) {
        std::optional<int> before = velm::discovery::read_ifindex(name);
        LinkState state = velm::discovery::read_link_state(name);
        std::optional<int> after = velm::discovery::read_ifindex(name);
        if (before != after) return std::nullopt;
        // Known by an index until now and without one: the name has gone.
        if (!before) {
            for (const auto &[index, known] : names_) {
                if (known == name) return std::nullopt;
            }
        }
        if (before) {
            auto known = names_.find(*before);
            if (known != names_.end() && known->second != name) return std::nullopt;
        }
        return state;
    }
    LinkState read_state(const std::string &name) { return read_consistent(name).value_or(LinkState{}); }

    void note_index(const std::string &name) {
        if (std::optional<int> index = velm::discovery::read_ifindex(name)) names_[*index] = name;
    }

    void show_if_changed(Watched &watched) {
        std::optional<LinkState> state = read_consistent(watched.port.eth_name);
        if (!state) {
            // The name moved on between the notification and the read: the
            // rename's own notification brings the scan that follows it.
            rescan_ = true;
            return;
        }
        if (*state == watched.shown) return;
        watched.shown = *state;
        printer_.link(watched.port, watched.shown);
    }

    void rescan() {
        std::vector<UnitPort> ports;
        velm_status rc = VELM_OK;
        if (!scan(ports, rc)) {
            velm_fprint_error_message(stderr, rc);
            return;  // the ports stay as last seen until a scan succeeds
        }
        std::vector<Watched> next;
        for (UnitPort &port : ports) {
            Watched watched{std::move(port), {}};
            note_index(watched.port.eth_name);
            bool found = false;
            for (Watched &old : ports_) {
                if (old.port.place != watched.port.place) continue;
                found = true;
                watched.shown = old.shown;
                if (old.port.eth_name != watched.port.eth_name) printer_.renamed(watched.port, old.port.eth_name);
                break;
            }
            if (!found) {
                printer_.event("added", watched.port);
                watched.shown = read_state(watched.port.eth_name);
                printer_.link(watched.port, watched.shown);
            }
            next.push_back(std::move(watched));
        }
        for (const Watched &old : ports_) {
            bool kept = false;
            for (const Watched &now : next) kept = kept || now.port.place == old.port.place;
            if (!kept) printer_.event("removed", old.port);
        }
        ports_ = std::move(next);
    }

    Printer &printer_;
    std::vector<Watched> ports_;
    std::map<int, std::string> names_;  // interface index -> name, as last heard
    std::set<std::string> changed_;
    bool rescan_ = false;
};

// Reads every message waiting on the socket; false when it failed for good.
bool read_notifications(int fd, Watch &watch) {
    alignas(nlmsghdr) char buffer[65536];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            // The kernel dropped notifications: nothing can say which.
            if (errno == ENOBUFS) {
                watch.lost_track();
                continue;
            }
            return false;
        }
        if (got == 0) return true;
        int left = static_cast<int>(got);
        for (nlmsghdr *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type != RTM_NEWLINK && message->nlmsg_type != RTM_DELLINK) continue;
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) continue;
            const ifinfomsg *info = static_cast<const ifinfomsg *>(NLMSG_DATA(message));
            std::string name;
            int attributes = static_cast<int>(IFLA_PAYLOAD(message));
            for (const rtattr *attribute = IFLA_RTA(info); RTA_OK(attribute, attributes);
                 attribute = RTA_NEXT(attribute, attributes)) {
                if (attribute->rta_type != IFLA_IFNAME) continue;
                const char *value = static_cast<const char *>(RTA_DATA(attribute));
                name.assign(value, strnlen(value, RTA_PAYLOAD(attribute)));
            }
            watch.heard(info->ifi_index, name, message->nlmsg_type == RTM_DELLINK);
        }
    }
}

}  // namespace

int velm_watch_command(char *, int, char **) {
    // Each line reaches a pipe (| tee, | grep) as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    FILE *errors = g_json_flag == 1 ? stderr : stdout;

    // SIGINT and SIGTERM end the watch as a normal end, through poll().
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    velm::sys::Descriptor signals(signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK));

    // Subscribed before the first scan, so that no change falls between them.
    velm::sys::Descriptor netlink(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (!signals || !netlink || bind(netlink.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "velm: cannot listen to the kernel's link notifications: %s\n", std::strerror(errno));
        sigprocmask(SIG_SETMASK, &before, nullptr);
        velm_fprint_error_message(errors, VELM_ERR_INIT);
        return exit_status(VELM_ERR_INIT);
    }

    Printer printer(g_json_flag == 1);
    Watch watch(printer);
    velm_status rc = watch.start();
    if (rc != VELM_OK) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        velm_fprint_error_message(errors, rc);
        return exit_status(rc);
    }
    int status = 0;
    while (!printer.failed()) {
        pollfd waits[2] = {{signals.get(), POLLIN, 0}, {netlink.get(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            status = exit_status(VELM_ERR_INIT);
            break;
        }
        if (waits[0].revents != 0) {
            // Taken, so that unblocking it below does not end velm by it.
            signalfd_siginfo taken{};
            while (read(signals.get(), &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
            }
            break;
        }
        if (waits[1].revents != 0) {
            if (!read_notifications(netlink.get(), watch)) {
                std::fprintf(stderr, "velm: the kernel's link notifications failed: %s\n", std::strerror(errno));
                status = exit_status(VELM_ERR_INIT);
                break;
            }
            watch.settle();
        }
    }
    if (printer.failed()) status = exit_status(VELM_ERR_CLOSE_FILE);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return status;
}
