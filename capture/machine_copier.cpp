#include "capture/machine_copier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <deque>
#include <optional>

#include "capture/path_walk.h"
#include "capture/whole_file.h"
#include "smbios/entry_point.h"
#include "text/bounded_copy.h"

namespace velm::capture {

namespace {

constexpr const char *kEntryPointFile = "sys/firmware/dmi/tables/smbios_entry_point";
// Memory is never copied, whatever the path that leads to it.
constexpr std::string_view kPhysicalMemory = "dev/mem";
constexpr const char *kListedNotRead = "listed, not read: stored empty";

std::string joined(const std::vector<std::string> &parts) {
    std::string path;
    for (const std::string &part : parts) {
        if (!path.empty()) path += '/';
        path += part;
    }
    return path;
}

std::string hex(uint64_t value) {
    char text[24];
    velm::text::format_text(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

// The entries found below one root, each path once, in the order found.
class Copier {
public:
    explicit Copier(const std::string &root) : root_(root) {
        while (!root_.empty() && root_.back() == '/') root_.pop_back();
    }

    // Follows `machine_path` from the root as the kernel would, adding what
    // it passes; returns where it ended (relative to the root; "" for the
    // root itself), or nothing when a component is missing or no file.
    std::optional<std::string> walk(std::string_view machine_path) {
        std::deque<std::string> pending;
        for (std::string &part : path_components(machine_path)) pending.push_back(std::move(part));
        std::vector<std::string> at;
        WalkEnd end = walk_path(at, std::move(pending), false, [this](const std::vector<std::string> &parts) {
            std::string path = joined(parts);
            struct stat st{};
            if (lstat(full(path).c_str(), &st) != 0) return WalkedEntry{WalkedEntry::Kind::missing, ""};
            if (S_ISLNK(st.st_mode)) {
                std::optional<std::string> target = add_link(path, parts.size() - 1);
                if (!target) return WalkedEntry{WalkedEntry::Kind::unusable, ""};
                return WalkedEntry{WalkedEntry::Kind::link, *target};
            }
            if (S_ISDIR(st.st_mode)) {
                add({Member::Kind::directory, path, "", ""});
                return WalkedEntry{WalkedEntry::Kind::directory, ""};
            }
            // A device, a FIFO or a socket is no file velm reads.
            return WalkedEntry{S_ISREG(st.st_mode) ? WalkedEntry::Kind::file : WalkedEntry::Kind::unusable, ""};
        });
        std::string path = joined(at);
        if (end == WalkEnd::file && path != kPhysicalMemory) add_file(path);
        if (end == WalkEnd::file || end == WalkEnd::directory) return path;
        return std::nullopt;
    }

    // An entry of the listed directory `directory` (relative to the root)
    // that may have been read or not: added as what it is, a file empty
    // unless it was read.
    void add_listed(const std::string &directory, const std::string &name) {
        if (name == "." || name == ".." || name.find('/') != std::string::npos) return;
        std::string path = directory.empty() ? name : directory + "/" + name;
        if (index_.count(path) != 0) return;
        struct stat st{};
        if (lstat(full(path).c_str(), &st) != 0) return;
        if (S_ISLNK(st.st_mode)) {
            add_link(path, path_components(directory).size());
        } else if (S_ISDIR(st.st_mode)) {
            add({Member::Kind::directory, path, "", ""});
        } else if (S_ISREG(st.st_mode) && path != kPhysicalMemory) {
            add({Member::Kind::file, path, "", kListedNotRead});
        }
    }

    // Each parent of `path`, then the file with these contents, in place of
    // anything at its path.
    void put_file(const std::string &path, std::string data, std::string origin) {
        std::vector<std::string> parts = path_components(path);
        for (size_t depth = 1; depth < parts.size(); ++depth) {
            std::string parent = joined({parts.begin(), parts.begin() + static_cast<long>(depth)});
            if (index_.count(parent) == 0) add({Member::Kind::directory, parent, "", ""});
        }
        Member file{Member::Kind::file, path, std::move(data), std::move(origin)};
        auto found = index_.find(path);
        if (found != index_.end()) {
            members_[found->second] = std::move(file);
        } else {
            add(std::move(file));
        }
    }

    bool holds(const std::string &path) const { return index_.count(path) != 0; }
    std::vector<Member> take_members() { return std::move(members_); }
    const std::string &error() const { return error_; }

private:
    std::string full(const std::string &relative) const { return root_ + "/" + relative; }

    void add(Member member) {
        if (index_.count(member.path) != 0) return;
        index_.emplace(member.path, members_.size());
        members_.push_back(std::move(member));
    }

    void add_file(const std::string &path) {
        auto found = index_.find(path);
        if (found != index_.end() && members_[found->second].origin != kListedNotRead) return;
        std::string data;
        switch (read_whole_file(AT_FDCWD, full(path), data)) {
        case FileRead::ok:
        case FileRead::read_error:  // what could be read stands for it: velm read no more
            break;
        case FileRead::cannot_open:  // as good as missing, for velm too
            return;
        case FileRead::too_long:
            if (error_.empty()) error_ = "/" + path + " is longer than 16 MiB";
            return;
        }
        Member file{Member::Kind::file, path, std::move(data), ""};
        if (found != index_.end()) {
            members_[found->second] = std::move(file);  // listed first, read after all
        } else {
            add(std::move(file));
        }
    }

    // The link at `path`, `depth` directories below the root; its target as
    // read. An absolute target, which below another root would leave the
    // tree, is stored relative to the link's directory.
    std::optional<std::string> add_link(const std::string &path, size_t depth) {
        char target[4096];
        ssize_t length = readlink(full(path).c_str(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
        std::string text(target, static_cast<size_t>(length));
        if (index_.count(path) == 0) {
            std::string stored = text;
            std::string origin;
            if (text.front() == '/') {
                stored.clear();
                for (size_t i = 0; i < depth; ++i) stored += "../";
                std::string inside = joined(path_components(text));
                stored += inside.empty() ? "." : inside;
                origin = "absolute target " + text + " made relative";
            }
            add({Member::Kind::link, path, stored, origin});
        }
        return text;
    }

    std::string root_;
    std::vector<Member> members_;
    std::map<std::string, size_t> index_;
    std::string error_;
};

}  // namespace

MachineCopy copy_machine(const ReadRecorder &recorder, const std::string &root) {
    Copier copier(root);
    for (const std::string &path : recorder.paths()) {
        if (path_components(path) != std::vector<std::string>{"dev", "mem"}) copier.walk(path);
    }

    MachineCopy copy;
    std::string prefix = root;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    for (const auto &[opened, names] : recorder.listings()) {
        // Only the machine's directories: the library lists no other.
        if (opened.compare(0, prefix.size(), prefix) != 0 || opened.size() <= prefix.size() ||
            opened[prefix.size()] != '/') {
            continue;
        }
        std::string machine_path = opened.substr(prefix.size());
        std::optional<std::string> directory = copier.walk(machine_path);
        if (!directory) continue;
        for (const std::string &name : names) copier.add_listed(*directory, name);
        copy.listings[machine_path] = names;
    }

    const ReadRecorder::MemoryTable &memory = recorder.memory_table();
    // A table walked whole is what the search used; an abnormal one is
    // what the slots came from only when the sysfs copy was not there.
    if (memory.found && (memory.walked_whole || !copier.holds(kSmbiosTableFile))) {
        copier.put_file(kEntryPointFile, entry_point_for_table_file(memory.entry),
                        "from /dev/mem at " + hex(memory.entry_address) + ", table address " +
                            hex(memory.table_address) + " made 0 (the start of DMI)");
        copier.put_file(kSmbiosTableFile, memory.table, "from /dev/mem at " + hex(memory.table_address));
    }
    copy.error = copier.error();
    copy.members = copier.take_members();
    return copy;
}

}  // namespace velm::capture
