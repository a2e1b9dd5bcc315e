// velm -link DIRECTORY [-rename]: one systemd .link file per PCI or USB
// port, matched by udev's ID_PATH, that gives the port its alternative
// names (and, with -rename, its name) at boot. A .link file takes the place
// of 99-default.link for its port, so it restates that file's policies.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lifecycle/lifecycle.h"
#include "naming/name_rules.h"
#include "naming/port_names.h"
#include "naming/port_place.h"
#include "text/field_text.h"
#include "sys/file_failure.h"
#include "sys/file_replace.h"
#include "sys/handles.h"
#include "tables/port_fields.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/escape.h"
#include "text/line_reader.h"
#include "text/messages.h"

namespace {

using velm::text::field_text;
using velm::text::hex_escape;

// The first line of every file velm writes: how it knows its own files again.
constexpr const char *kHeader = "# Written by velm -link; velm -link rewrites or removes this file.";
// The second: the naming scheme whose names the file gives, so that a later
// velm can be told to keep them (-naming_scheme).
constexpr const char *kSchemeLine = "# Naming scheme: ";
constexpr std::string_view kFilePrefix = "10-velm-";
constexpr std::string_view kFileSuffix = ".link";
constexpr const char *kNoModel = "ID not found";

struct LinkFile {
    uint32_t port;
    std::string file_name;
    std::string contents;
};

std::string eth_name(const eth_device_entry &port) { return hex_escape(field_text(port.eth_name)); }

// The comment under the header: what the port is, in the report's words.
// Each value is quoted, so that no comment line ends in a backslash.
std::string port_comment(const eth_device_entry &port, const velm::naming::PortNames &names) {
    std::string comment = "# Port:";
    auto add = [&comment](const char *what, const std::string &value) {
        if (comment.back() != ':') comment += ',';
        comment += std::string(" ") + what + " \"" + hex_escape(value) + "\"";
    };
    if (!names.panel.empty()) add(names.default_panel ? "default panel name" : "panel", names.panel);
    if (!port.is_usb && shown_slot(port) == SlotShown::named) add("slot", field_text(port.slot_name));
    std::string model = field_text(port.model);
    if (!model.empty() && model != kNoModel) add("module", model);
    if (port.is_usb) comment += " USB adapter";
    if (is_virtual_function(port)) {
        comment += " virtual function " + std::to_string(port.vf_index) + " of " +
                   velm::text::hex_escape(field_text(port.physfn));
    }
    return comment + "\n";
}

std::string link_contents(const eth_device_entry &port, const velm::naming::PortNames &names,
                          const std::string &id_path, bool rename, int32_t scheme) {
    std::string text =
        std::string(kHeader) + "\n" + kSchemeLine + std::to_string(scheme) + "\n" + port_comment(port, names);
    text += "[Match]\nPath=" + id_path + "\n\n[Link]\n";
    std::vector<std::string> alternatives;
    if (rename) {
        text += "Name=" + names.proposed + "\n";
    } else {
        // The port keeps the kernel's or systemd's name: the proposed name is one more alternative.
        text += "NamePolicy=keep kernel database onboard slot path\n";
        alternatives.push_back(names.proposed);
    }
    alternatives.insert(alternatives.end(), names.alternatives.begin(), names.alternatives.end());
    text += "AlternativeNamesPolicy=database onboard slot path\n";
    for (const std::string &name : alternatives) text += "AlternativeName=" + name + "\n";
    text += "MACAddressPolicy=persistent\n";
    return text;
}

// Every name checked again before anything is written, and, with -rename,
// every configured panel name that cannot be the port's name.
std::vector<std::string> name_problems(const std::vector<eth_device_entry> &table,
                                       const velm::naming::MachineNames &names, bool rename) {
    std::vector<std::string> problems;
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const velm::naming::PortNames &port = names.ports[i];
        std::string eth = eth_name(table[i]);
        if (rename && !port.panel_problem.empty()) problems.push_back(eth + ": " + port.panel_problem);
        if (!port.proposed.empty()) {
            if (const char *problem = velm::naming::interface_name_problem(port.proposed)) {
                problems.push_back(eth + ": the name \"" + hex_escape(port.proposed) +
                                   "\" cannot name an interface: " + problem);
            }
        }
        for (const std::string &name : port.alternatives) {
            if (const char *problem = velm::naming::alternative_name_problem(name)) {
                problems.push_back(eth + ": the alternative name \"" + hex_escape(name) +
                                   "\" cannot be used: " + problem);
            }
        }
    }
    for (const velm::naming::SharedName &shared : names.shared) problems.push_back(shared.problem);
    return problems;
}

// The files for the ports that get one; says why a port gets none.
std::vector<LinkFile> plan_files(const velm::Machine &machine, const velm::naming::MachineNames &names, bool rename,
                                 bool vfs) {
    const std::vector<eth_device_entry> &table = machine.ports;
    std::map<std::string, std::vector<uint32_t>> by_device;
    for (uint32_t i = 0; i < names.ports.size(); ++i) by_device[table[i].device_path].push_back(i);
    std::vector<LinkFile> files;
    uint32_t vfs_left_out = 0;
    for (uint32_t i = 0; i < names.ports.size(); ++i) {
        const eth_device_entry &port = table[i];
        const velm::naming::PortNames &port_names = names.ports[i];
        std::string eth = eth_name(port);
        // VFs come and go with sriov_numvfs: their files only when asked for.
        if (is_virtual_function(port) && !vfs) {
            ++vfs_left_out;
            continue;
        }
        if (!velm::naming::kernel_could_name(velm::text::field_view(port.eth_name), "no .link file")) continue;
        if (port_names.proposed.empty()) {
            velm::error_line("%s: no .link file: velm has no name for it\n", eth.c_str());
            continue;
        }
        velm::naming::PortPlace place = velm::naming::port_place(port);
        std::string id_path = velm::naming::id_path(place);
        if (id_path.empty()) {
            velm::error_line("%s: no .link file: its device is neither a PCI function nor a USB interface\n",
                             eth.c_str());
            continue;
        }
        // Their ID_PATH is one: a file could not tell them apart.
        const std::vector<uint32_t> &sharing = by_device[field_text(port.device_path)];
        if (sharing.size() > 1) {
            velm::error_line("%s: no .link file: %zu interfaces share its device %s\n", eth.c_str(), sharing.size(),
                             hex_escape(place.pci_slot_name).c_str());
            continue;
        }
        std::string file_name = std::string(kFilePrefix) + port_names.proposed + std::string(kFileSuffix);
        int32_t scheme = machine.options.naming_scheme;
        files.push_back({i, file_name, link_contents(port, port_names, id_path, rename, scheme)});
    }
    if (vfs_left_out > 0) {
        velm::error_line("%u virtual functions get no .link file: give -vfs for them\n", vfs_left_out);
    }
    return files;
}

bool is_own_file(int dir_fd, const std::string &name) {
    struct stat info;
    if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    velm::sys::File file(velm::sys::Descriptor(openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)));
    if (!file) return false;
    velm::text::LineReader reader(file.get());
    return reader.next() && std::strcmp(reader.line(), (std::string(kHeader) + "\n").c_str()) == 0;
}

// The files of earlier runs that no port produces any more; velm's own only.
// `others` counts the directory's other entries, which velm leaves alone.
std::vector<std::string> stale_files(int dir_fd, const std::set<std::string> &written, size_t &others) {
    std::vector<std::string> stale;
    velm::sys::Directory dir = velm::sys::Directory::listing_of(dir_fd);
    while (const dirent *entry = dir.next()) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || written.count(std::string(name)) != 0) continue;
        if (name.starts_with(kFilePrefix) && name.ends_with(kFileSuffix) && is_own_file(dir_fd, std::string(name))) {
            stale.emplace_back(name);
        } else {
            ++others;
        }
    }
    return stale;
}

const char *plural(size_t count) { return count == 1 ? "" : "s"; }

// Every file goes into the directory opened once, by descriptor: whoever
// can rename the path cannot send a file elsewhere half-way.
velm_status write_files(const std::vector<eth_device_entry> &table, int dir_fd, const std::string &directory,
                        const std::vector<LinkFile> &files) {
    for (const LinkFile &file : files) {
        std::string path = directory + "/" + file.file_name;
        velm::sys::ReplaceResult result = velm::sys::replace_file_at(dir_fd, file.file_name, [&file](FILE *out) {
            return std::fwrite(file.contents.data(), 1, file.contents.size(), out) == file.contents.size();
        });
        if (!result) {
            velm::sys::note_file_failure(path, result.error);
            velm::error_line("cannot write %s: %s\n", hex_escape(path).c_str(), std::strerror(result.error));
            return result.status == velm::sys::ReplaceStatus::kCannotCreate ? VELM_ERR_OPEN_FILE
                                                                              : VELM_ERR_CLOSE_FILE;
        }
        std::printf("Wrote %s for %s\n", hex_escape(path).c_str(),
                    eth_name(table[file.port]).c_str());
    }
    return VELM_OK;
}

void print_next_steps() {
    std::printf(
        "Next steps: the initramfs carries .link files, so run\n"
        "    update-initramfs -u\n"
        "then reboot, or apply the files now to each port with its link down:\n"
        "    ip link set dev ETH down && udevadm trigger --action=add /sys/class/net/ETH\n");
}

}  // namespace

extern "C" velm_status velm_write_link_files(const char *directory, int32_t rename) {
    return velm_write_link_files_vfs(directory, rename, 0);
}

extern "C" velm_status velm_write_link_files_vfs(const char *directory, int32_t rename, int32_t vfs) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    if (directory == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    const velm::Machine &machine = velm::current_machine();
    if (velm_naming_scheme_known(machine.options.naming_scheme) == 0) return VELM_ERR_PARAM_OUT_OF_BOUND;
    std::string dir = directory;
    // A directory the user named: opened as given, not below the system
    // root, and not through a link in its own place.
    velm::sys::Descriptor dir_fd = velm::sys::open_directory(dir);
    if (!dir_fd) {
        velm::sys::note_file_failure(dir, errno);
        velm::error_line("cannot open the directory %s\n", hex_escape(dir).c_str());
        return VELM_ERR_OPEN_DIR;
    }

    velm::naming::MachineNames names = velm::naming::name_ports(machine.ports);
    std::vector<std::string> problems = name_problems(machine.ports, names, rename != 0);
    if (!problems.empty()) {
        for (const std::string &problem : problems) velm::error_line("%s\n", problem.c_str());
        velm::error_line("No .link file written.\n");
        return VELM_ERR_CONF_FILE_FORMAT;
    }
    if (rename == 0) velm::naming::say_panel_names_replaced(names);

    std::vector<LinkFile> files = plan_files(machine, names, rename != 0, vfs != 0);
    // Nothing to name (every port in no slot, as on a machine whose slot
    // records velm could not read): the files of earlier runs stay too.
    bool named = false;
    for (const velm::naming::PortNames &port_names : names.ports) named = named || !port_names.proposed.empty();
    if (!named) {
        velm::error_line(names.ports.empty() ? "No .link file written: velm found no port.\n"
                                             : "No .link file written: no port has a name, as no port sits in a "
                                               "slot record (velm -check says why).\n");
        return VELM_ERR_NIC_NOT_EXIST;
    }
    rc = write_files(machine.ports, dir_fd.get(), dir, files);
    if (rc != VELM_OK) return rc;
    std::set<std::string> written;
    for (const LinkFile &file : files) written.insert(file.file_name);
    size_t others = 0;
    size_t removed = 0;
    for (const std::string &name : stale_files(dir_fd.get(), written, others)) {
        std::string path = dir + "/" + name;
        if (unlinkat(dir_fd.get(), name.c_str(), 0) == 0) {
            std::printf("Removed %s: no port produces it any more\n", hex_escape(path).c_str());
            ++removed;
        } else {
            velm::error_line("cannot remove %s: %s\n", hex_escape(path).c_str(), std::strerror(errno));
            ++others;
        }
    }
    std::printf("%s: %zu .link file%s written, %zu removed, %zu other file%s left alone\n",
                hex_escape(dir).c_str(), files.size(), plural(files.size()), removed, others,
                plural(others));
    if (!files.empty() || removed > 0) print_next_steps();
    return VELM_OK;
}
