/*
 * Turns the port table into interface names in stages that share one MachineNames. Panel names are
 * read and judged first; slot-based candidates come from PCI order and yield to those panels; the
 * proposed and alternative names are then picked from both, and virtual functions derive theirs
 * from the finished names of their physical function. Clashes that remain are recorded last, and
 * callers choose whether to report and drop them. One index serves the table, the ports and
 * eth_names alike, with the physical ports in front.
 */
#include "naming/port_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "discovery/virtual_functions.h"
#include "modules/catalogue.h"
#include "modules/default_panel_names.h"
#include "naming/name_rules.h"
#include "naming/port_place.h"
#include "text/field_text.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"
#include "text/line_reader.h"
#include "text/messages.h"

namespace velm::naming {

namespace {

using velm::text::field_text;

using velm::text::quoted;

std::string eth_name(const MachineNames &names, uint32_t index) { return names.eth_names[index]; }

std::string eth_names(const MachineNames &names, const std::vector<uint32_t> &indexes) {
    std::string list;
    for (size_t k = 0; k < indexes.size(); ++k) {
        // The last separator is " and ": three indexes give "eth0, eth1 and eth2", two give "eth0
        // and eth1".
        if (k > 0) list += k + 1 == indexes.size() ? " and " : ", ";
        list += eth_name(names, indexes[k]);
    }
    return list;
}

// The interface's dev_port (which port of a PCI function it is), -1 when unreadable.
long dev_port(const eth_device_entry &port) {
    std::string path = "/sys/class/net/" + field_text(port.eth_name) + "/dev_port";
    velm::sys::File file(velm::sys::machine_path(path), "r");
    if (!file) return -1;
    velm::text::LineReader reader(file.get());
    if (!reader.next()) return -1;
    char *end = nullptr;
    // Base 0 honours a prefix, so "0x1" reads as 1. When no digit is consumed, end stays at the
    // start of the line and the result is -1.
    long value = std::strtol(reader.line(), &end, 0);
    return end == reader.line() ? -1 : value;
}

// For each port, its place among the interfaces of its PCI function (by
// dev_port, then name), or -1 when the function has only the one.
std::vector<int> shared_function_indexes(const std::vector<eth_device_entry> &table, uint32_t count) {
    std::vector<int> index(count, -1);
    std::map<std::string, std::vector<uint32_t>> by_device;
    for (uint32_t i = 0; i < count; ++i) {
        const eth_device_entry &port = table[i];
        if (port.fun == kNoPciLocation) continue;
        by_device[field_text(port.device_path)].push_back(i);
    }
    for (auto &[device, ports] : by_device) {
        if (ports.size() < 2) continue;
        std::vector<std::pair<long, uint32_t>> order;
        for (uint32_t i : ports) order.emplace_back(dev_port(table[i]), i);
        // Interfaces with equal dev_port values, including several unreadable ones at -1, are told
        // apart by name. Two ports with dev_port 1 and 0 get the places 1 and 0.
        std::sort(order.begin(), order.end(), [&table](const auto &a, const auto &b) {
            if (a.first != b.first) return a.first < b.first;
            return table[a.second].eth_name < table[b.second].eth_name;
        });
        for (size_t k = 0; k < order.size(); ++k) index[order[k].second] = static_cast<int>(k);
    }
    return index;
}

// The port's panel name without its default mark, and whether it had one.
void read_panel_name(const eth_device_entry &port, PortNames &names) {
    size_t mark = std::strlen(kDefaultPanelMark);
    names.panel = field_text(port.panel_name);
    std::string &panel = names.panel;
    // The size test keeps the subtraction from wrapping on a text shorter than the mark. "WAN1
    // (*)" becomes "WAN1" with default_panel set; the mark alone leaves an empty panel.
    if (panel.size() >= mark && panel.compare(panel.size() - mark, mark, kDefaultPanelMark) == 0) {
        panel.resize(panel.size() - mark);
        names.default_panel = true;
    }
}

void read_panel_names(const std::vector<eth_device_entry> &table, MachineNames &names) {
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const eth_device_entry &port = table[i];
        // A USB adapter's "N/A" is no name; a port in no slot shows none.
        if (port.is_usb || port.slot_name[0] == '\0') continue;
        PortNames &port_names = names.ports[i];
        read_panel_name(port, port_names);
    }
}

// The configured panel names that cannot name their port; returns the usable ones.
std::set<std::string> check_configured_panel_names(MachineNames &names) {
    // Keyed by panel text so that ports with the same name meet. Default names stay out: they are
    // not used as the proposed name, so a clash between them needs no message.
    std::map<std::string, std::vector<uint32_t>> configured;
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const PortNames &port = names.ports[i];
        if (!port.panel.empty() && !port.default_panel) configured[port.panel].push_back(i);
    }
    std::set<std::string> usable;
    for (const auto &[panel, ports] : configured) {
        // Sharing is tested before the naming rules, so a name that is both shared and malformed
        // is reported as shared.
        if (ports.size() > 1) {
            for (uint32_t i : ports) {
                std::vector<uint32_t> others;
                for (uint32_t other : ports) {
                    if (other != i) others.push_back(other);
                }
                names.ports[i].panel_problem = "the panel name " + quoted(panel) + " is also the panel name of " +
                                               eth_names(names, others);
            }
        } else if (const char *problem = interface_name_problem(panel)) {
            names.ports[ports[0]].panel_problem = "the panel name " + quoted(panel) + " cannot name an interface: " +
                                                  problem;
        } else {
            usable.insert(panel);
        }
    }
    return usable;
}

// PCI order within a slot; interfaces of one function by their place on it.
auto pci_order(const std::vector<eth_device_entry> &table, const std::vector<int> &shared_index) {
    // The comparator holds references, so table and shared_index must outlive it. The tuple
    // compares bus, dev and fun, then the place on the function, which is -1 for a port alone
    // there.
    return [&table, &shared_index](uint32_t a, uint32_t b) {
        const eth_device_entry &x = table[a];
        const eth_device_entry &y = table[b];
        auto key = [&shared_index](const eth_device_entry &port, uint32_t i) {
            return std::make_tuple(port.bus, port.dev, port.fun, shared_index[i]);
        };
        if (key(x, a) != key(y, b)) return key(x, a) < key(y, b);
        return x.eth_name < y.eth_name;
    };
}

// The names from the slots and the USB ports, before they are checked.
std::vector<std::string> slot_port_candidates(const std::vector<eth_device_entry> &table, uint32_t count,
                                              const std::vector<int> &shared_index) {
    // An empty candidate means no slot-based name; ports in no slot and USB ports without a
    // recognised USB interface keep it.
    std::vector<std::string> candidate(count);
    std::map<std::string, std::vector<uint32_t>> slots;
    for (uint32_t i = 0; i < count; ++i) {
        const eth_device_entry &port = table[i];
        if (port.is_usb) {
            PortPlace place = port_place(port);
            if (place.device == PortDevice::usb_interface) candidate[i] = usb_port_name(place.usb_interface);
        } else if (port.slot_name[0] != '\0') {
            slots[field_text(port.slot_name)].push_back(i);
        }
    }
    for (auto &[slot, ports] : slots) {
        std::sort(ports.begin(), ports.end(), pci_order(table, shared_index));
        // The first port's model numbers the slot's ports, as the default panel names count.
        const unsigned count_down_start = counts_down_from(table[ports[0]].model);
        for (size_t rank = 0; rank < ports.size(); ++rank) {
            uint32_t i = ports[rank];
            // A designation with a single onboard port needs no number. With two or more, the
            // ports are numbered like those of a slot.
            if (table[i].smbios_type == kSmbiosOnboardDevice && ports.size() == 1) {
                candidate[i] = onboard_port_name(slot);
            } else {
                // Counting down from 4 gives 4, 3, 2, 1 for ranks 0 to 3; the mask keeps the
                // result within 0 to 255, so rank 5 gives 255. Counting up gives 1, 2, 3.
                unsigned number = count_down_start != 0 ? (count_down_start - static_cast<unsigned>(rank)) & 0xFFu
                                                        : static_cast<unsigned>(rank) + 1;
                candidate[i] = slot_port_name(slot, number);
            }
        }
    }
    return candidate;
}

// Candidates that cannot name an interface, that two ports got, or that
// another port's panel name takes, give way to the location name.
void settle_slot_port_names(const std::vector<eth_device_entry> &table, MachineNames &names, const std::vector<std::string> &candidate,
                            const std::set<std::string> &usable_panels, const std::vector<int> &shared_index) {
    // A count above 1 makes all the ports with that candidate give it up, so none wins by table
    // order.
    std::map<std::string, int> uses;
    for (const std::string &name : candidate) {
        if (!name.empty()) ++uses[name];
    }
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const eth_device_entry &port = table[i];
        const std::string &name = candidate[i];
        // A USB port counts as placed when it got a candidate, any other port when it has slot
        // text. The rest are skipped and keep an empty slot_port.
        bool in_slot = port.is_usb ? !name.empty() : port.slot_name[0] != '\0';
        if (!in_slot) continue;
        PortNames &port_names = names.ports[i];
        // A port may keep a candidate that is its own panel name. If eth0 is configured as
        // "slot1p2" and eth1's candidate is "slot1p2", eth1 goes on to its location name.
        bool own_panel = port_names.panel == name && port_names.panel_problem.empty();
        bool usable = !name.empty() && interface_name_problem(name) == nullptr && uses[name] == 1 &&
                      (usable_panels.count(name) == 0 || own_panel);
        if (usable) {
            port_names.slot_port = name;
        } else if (port.fun != kNoPciLocation) {
            // The location name is checked against the naming rules but not against other ports'
            // names; a clash there is left to find_shared_names.
            port_names.slot_port = location_name(port.bus, port.dev, port.fun, port_place(port).usb_interface,
                                                 shared_index[i]);
            if (interface_name_problem(port_names.slot_port) != nullptr) port_names.slot_port.clear();
        }
    }
}

void choose_names(MachineNames &names) {
    // A panel name that several ports show (configured or default) is an
    // alternative name of none of them.
    std::map<std::string, int> panel_uses;
    for (const PortNames &port : names.ports) {
        if (!port.panel.empty()) ++panel_uses[port.panel];
    }
    for (PortNames &port : names.ports) {
        bool panel_names_port = !port.panel.empty() && !port.default_panel && port.panel_problem.empty();
        // proposed equals the panel name or slot_port, and an alternative must differ from it, so
        // a physical port ends with at most one. A unique default panel "LAN1" on a port named
        // "slot1p1" becomes its alternative if the rules allow it.
        port.proposed = panel_names_port ? port.panel : port.slot_port;
        if (!port.panel.empty() && port.panel != port.proposed && panel_uses[port.panel] == 1 &&
            alternative_name_problem(port.panel) == nullptr) {
            port.alternatives.push_back(port.panel);
        }
        if (!port.slot_port.empty() && port.slot_port != port.proposed) port.alternatives.push_back(port.slot_port);
    }
}

// A VF is named after its physical function: each of the PF's names with
// "v<N>" appended, as systemd names VFs. A name that breaks the rules, or
// that a physical port has, is left out: a VF never takes a name from, or
// stands in the way of, a physical port.
void name_virtual_functions(const std::vector<eth_device_entry> &table, MachineNames &names, uint32_t count) {
    uint32_t physical = static_cast<uint32_t>(names.ports.size());
    // VF names are not added to this set, so two VFs that derive the same name both keep it here
    // and are left to find_shared_names.
    std::set<std::string> physical_names;
    for (uint32_t i = 0; i < physical; ++i) {
        const PortNames &port = names.ports[i];
        if (!port.proposed.empty()) physical_names.insert(port.proposed);
        physical_names.insert(port.alternatives.begin(), port.alternatives.end());
    }
    // The resize may move the elements, so it must come before the references taken in the loop.
    // The physical count above has to be read before it too.
    names.ports.resize(count);
    for (uint32_t i = physical; i < count; ++i) {
        const eth_device_entry &vf = table[i];
        PortNames &port = names.ports[i];
        read_panel_name(vf, port);
        // Without a known physical function the VF keeps just its panel name, and
        // physical_function stays -1.
        int32_t pf = physical_function_index(table, vf, physical);
        if (pf < 0) continue;
        port.physical_function = pf;
        const PortNames &pf_names = names.ports[static_cast<size_t>(pf)];
        // The suffix makes a name longer, so one that was valid for the physical function can
        // break the rules here. Each derived name is checked anew, and a refused one is dropped
        // without affecting the others.
        std::string suffix = std::to_string(vf.vf_index);
        suffix.insert(suffix.begin(), 'v');
        auto usable = [&physical_names](const std::string &name, bool interface_name) {
            if (name.empty() || physical_names.count(name) != 0) return false;
            return (interface_name ? interface_name_problem(name) : alternative_name_problem(name)) == nullptr;
        };
        if (!pf_names.slot_port.empty() && usable(pf_names.slot_port + suffix, true)) {
            port.slot_port = pf_names.slot_port + suffix;
        }
        if (!pf_names.proposed.empty() && usable(pf_names.proposed + suffix, true)) {
            port.proposed = pf_names.proposed + suffix;
        }
        for (const std::string &name : pf_names.alternatives) {
            if (usable(name + suffix, false)) port.alternatives.push_back(name + suffix);
        }
    }
}

void find_shared_names(MachineNames &names) {
    std::map<std::string, std::vector<uint32_t>> owners;
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const PortNames &port = names.ports[i];
        if (!port.proposed.empty()) owners[port.proposed].push_back(i);
        for (const std::string &name : port.alternatives) {
            // A port that held a name twice would look like two owners, so its proposed name is
            // not counted again.
            if (name != port.proposed) owners[name].push_back(i);
        }
    }
    for (const auto &[name, ports] : owners) {
        if (ports.size() < 2) continue;
        names.shared.push_back({name, ports, "the name " + quoted(name) + " is given to " + eth_names(names, ports)});
    }
}

}  // namespace

MachineNames name_ports(const std::vector<eth_device_entry> &table) {
    auto count = static_cast<uint32_t>(table.size());
    // The physical ports are named as on the same machine without VFs.
    uint32_t physical = physical_port_count(table);
    MachineNames names;
    names.eth_names.reserve(count);
    // Covers the whole table, VFs included, because messages about shared names can mention any of
    // them.
    for (const eth_device_entry &port : table) names.eth_names.push_back(velm::text::hex_escape(port.eth_name));
    // The helpers take the number of physical ports from this size until name_virtual_functions
    // grows it. choose_names needs both panel_problem and slot_port settled, so it follows the
    // steps that fill them.
    names.ports.resize(physical);
    read_panel_names(table, names);
    std::set<std::string> usable_panels = check_configured_panel_names(names);
    std::vector<int> shared_index = shared_function_indexes(table, physical);
    settle_slot_port_names(table, names, slot_port_candidates(table, physical, shared_index), usable_panels,
                           shared_index);
    choose_names(names);
    name_virtual_functions(table, names, count);
    find_shared_names(names);
    return names;
}

// Reads proposed as it stands at the call. After drop_shared_names has cleared a name, the message
// would say that the port gets none, so this one goes first.
void say_panel_names_replaced(const MachineNames &names, int only) {
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const PortNames &port = names.ports[i];
        if (port.panel_problem.empty() || (only != kEveryPort && i != static_cast<uint32_t>(only))) continue;
        if (port.proposed.empty()) {
            error_line("%s: %s; it gets no name\n", eth_name(names, i).c_str(), port.panel_problem.c_str());
        } else {
            error_line("%s: %s; named %s instead\n", eth_name(names, i).c_str(), port.panel_problem.c_str(),
                       port.proposed.c_str());
        }
    }
}

void drop_shared_names(MachineNames &names, int only) {
    for (const SharedName &shared : names.shared) {
        // The port asked about limits the messages alone; the removal below covers all ports.
        bool involved = only == kEveryPort || std::find(shared.ports.begin(), shared.ports.end(),
                                                        static_cast<uint32_t>(only)) != shared.ports.end();
        if (involved) error_line("%s; velm leaves it out\n", shared.problem.c_str());
        for (PortNames &port : names.ports) {
            // An emptied proposed is not refilled from slot_port or an alternative, so the port
            // can end with no interface name.
            if (port.proposed == shared.name) port.proposed.clear();
            std::erase(port.alternatives, shared.name);
        }
    }
    // With the list empty, a second call reports and removes nothing.
    names.shared.clear();
}

bool kernel_could_name(std::string_view eth_name, const char *skipped) {
    const char *problem = kernel_name_problem(eth_name);
    if (problem == nullptr) return true;
    velm::error_line("%s: the kernel gives no interface this name (%s); %s\n", eth_name, problem, skipped);
    return false;
}

}  // namespace velm::naming
