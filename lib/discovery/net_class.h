#pragma once

// /sys/class/net, held open from velm_open to velm_close: the scan lists it
// once, and each interface's files (its link, address, device/config,
// device/uevent) are opened relative to it instead of walking the path from
// the system root for every file. Callers outside an open (tests, one-off
// probes) get the same files by their machine paths.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/handles.h"

namespace velm::discovery {

// Opens it below the current system root, letting an earlier one go; false
// when it cannot be opened.
bool open_net_class();
void close_net_class();

// The held directory, or null when none is held for the current system
// root (a handle opened below an earlier root is let go).
sys::Directory *held_net_class();
// Tells one holding from the next: a number of its own for each opening,
// 0 while none is held.
unsigned long net_class_holding();

// The input file `relative` ("eth0/address") below /sys/class/net, opened
// with sys::open_input as `kind`.
sys::Descriptor open_in_net_class(const std::string &relative, sys::InputKind kind = sys::InputKind::regular_file);

// The target of the link /sys/class/net/<name>, as readlink gives it.
ssize_t read_net_class_link(const char *name, char *target, size_t size);

// Whether `device_dir`, an interface's device directory cut from its link's
// target, has the form the kernel writes: "../../devices/" and plain names
// (none empty, "." or ".."). Its files can then be reached by that path,
// without walking the interface's link and its device link again (each a
// lookup of every component, and on sysfs a link text made anew).
bool is_kernel_device_dir(std::string_view device_dir);

// The same as open_in_net_class and read_net_class_link for `relative`, a
// path built from a link's target; the read observer hears of
// `through_links` as well, the path through the interface's links that
// leads to the same file ("eth0/device/config"), so that a copy of the
// machine keeps those links too.
sys::Descriptor open_in_net_class(const std::string &relative, const std::string &through_links,
                                  sys::InputKind kind = sys::InputKind::regular_file);
ssize_t read_net_class_link(const char *relative, char *target, size_t size, const std::string &through_links);

// `relative` below /sys/class/net, a path built from a link's target that
// leads to the file at the machine path `absolute` as well (a PCI
// function's file by a port's device path): the read observer hears of
// `absolute`, which is what is opened while no directory is held.
sys::Descriptor open_in_net_class_as(const std::string &relative, const std::string &absolute,
                                     sys::InputKind kind = sys::InputKind::regular_file);

// The directory `relative` below /sys/class/net (an interface's own, by a
// link's target of the kernel's form), opened O_PATH so that its files are
// opened by it: one walk of the path for all of them. Empty when no
// directory is held or it cannot be opened.
sys::Descriptor open_directory_in_net_class(const std::string &relative);
// The input file `file` of the directory of interface `eth_name` so
// opened; the read observer hears of the file by its path through the
// interface's link (/sys/class/net/eth0/operstate).
sys::Descriptor open_in_interface_directory(const sys::Descriptor &directory, std::string_view eth_name,
                                            const char *file, sys::InputKind kind);

}  // namespace velm::discovery
