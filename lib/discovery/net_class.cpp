/*
 * Opens files and reads links below /sys/class/net, relative to one directory handle while
 * open_net_class holds it, and by full machine path otherwise. Uses of the handle go through
 * held_net_class, which drops it once the system root's generation has moved on, so a handle from
 * an earlier root is not read. Relative opens do not pass through machine_path, so the functions
 * report the path to the read observer themselves; open_directory_in_net_class reports nothing.
 */
#include "discovery/net_class.h"

#include <fcntl.h>
#include <unistd.h>

#include "sys/read_observer.h"
#include "sys/system_root.h"
#include "text/joined.h"

namespace velm::discovery {

namespace {

constexpr const char *kNetClass = "/sys/class/net";

struct Held {
    sys::Directory dir;
    unsigned long generation = 0;
    unsigned long holding = 0;
};

// Counts failed openings too. The first holding is 1, which leaves 0 free to mean that nothing is
// held.
unsigned long g_openings = 0;

Held g_held;

std::string machine_file(const std::string &relative) {
    return sys::machine_path(text::joined({kNetClass, "/", relative}));
}

// A name is always below the directory, as in its machine path: leading
// slashes would make openat ignore the handle.
const char *below(const char *relative) {
    while (*relative == '/') ++relative;
    return *relative == '\0' ? "." : relative;
}

// A file opened relative to the held directory is a machine path all the
// same: the observer hears of it as machine_path would tell it.
void tell_observer(const char *relative) {
    if (sys::ReadObserver *observer = sys::read_observer()) {
        observer->resolved(text::joined({kNetClass, "/", below(relative)}));
    }
}

}  // namespace

bool open_net_class() {
    g_held.dir = sys::Directory(sys::machine_path(kNetClass));
    g_held.generation = sys::system_root_generation();
    g_held.holding = ++g_openings;
    return static_cast<bool>(g_held.dir);
}

void close_net_class() { g_held.dir.reset(); }

// The pointer is into g_held, so it must not be kept across close_net_class, a reopening or a
// change of root.
sys::Directory *held_net_class() {
    if (!g_held.dir) return nullptr;
    if (g_held.generation != sys::system_root_generation()) {
        g_held.dir.reset();
        return nullptr;
    }
    return &g_held.dir;
}

unsigned long net_class_holding() { return held_net_class() != nullptr ? g_held.holding : 0; }

sys::Descriptor open_in_net_class(const std::string &relative, sys::InputKind kind) {
    if (sys::Directory *held = held_net_class()) {
        tell_observer(relative.c_str());
        return sys::open_input(held->fd(), below(relative.c_str()), kind);
    }
    return sys::open_input(AT_FDCWD, machine_file(relative).c_str(), kind);
}

// Takes "../../devices/pci0000:00/net/eth0" but refuses an empty, "." or ".." component, and so
// also a trailing slash or the bare prefix.
bool is_kernel_device_dir(std::string_view device_dir) {
    constexpr std::string_view kDevices = "../../devices/";
    if (!device_dir.starts_with(kDevices)) return false;
    device_dir.remove_prefix(kDevices.size());
    for (;;) {
        size_t slash = device_dir.find('/');
        std::string_view name = device_dir.substr(0, slash);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string_view::npos) return true;
        device_dir.remove_prefix(slash + 1);
    }
}

// The observer hears of through_links first, then of the path really opened, whether or not the
// directory is held.
sys::Descriptor open_in_net_class(const std::string &relative, const std::string &through_links,
                                  sys::InputKind kind) {
    tell_observer(through_links.c_str());
    return open_in_net_class(relative, kind);
}

ssize_t read_net_class_link(const char *relative, char *target, size_t size, const std::string &through_links) {
    tell_observer(through_links.c_str());
    return read_net_class_link(relative, target, size);
}

// While the directory is held, the observer hears of `absolute` instead of the path below
// /sys/class/net.
sys::Descriptor open_in_net_class_as(const std::string &relative, const std::string &absolute, sys::InputKind kind) {
    sys::Directory *held = held_net_class();
    if (held == nullptr) return sys::open_input(AT_FDCWD, sys::machine_path(absolute).c_str(), kind);
    if (sys::ReadObserver *observer = sys::read_observer()) observer->resolved(absolute);
    return sys::open_input(held->fd(), below(relative.c_str()), kind);
}

// Empty when nothing is held, so the caller needs its own fallback, as InterfaceFiles has. O_PATH
// gives a handle that serves only as a base for further opens.
sys::Descriptor open_directory_in_net_class(const std::string &relative) {
    sys::Directory *held = held_net_class();
    if (held == nullptr) return {};
    return sys::Descriptor(openat(held->fd(), below(relative.c_str()), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// `file` does not pass through below(), so it must not begin with a slash.
sys::Descriptor open_in_interface_directory(const sys::Descriptor &directory, std::string_view eth_name,
                                            const char *file, sys::InputKind kind) {
    if (sys::ReadObserver *observer = sys::read_observer()) {
        std::string path(kNetClass);
        path.append("/").append(eth_name).append("/").append(file);
        observer->resolved(path);
    }
    return sys::open_input(directory.get(), file, kind);
}

// As with readlink, the target is not null-terminated and is cut at `size`; -1 means failure.
ssize_t read_net_class_link(const char *name, char *target, size_t size) {
    if (sys::Directory *held = held_net_class()) {
        tell_observer(name);
        return readlinkat(held->fd(), below(name), target, size);
    }
    return readlink(machine_file(name).c_str(), target, size);
}

}  // namespace velm::discovery
