/*
 * Opening the library requires that two sysfs folders can be opened: the network class and PCI
 * root 0000:00. They are tried in that order, and the first failure ends the check.
 */
#include "lifecycle/lifecycle.h"
#include "lifecycle/messages.h"
#include "sys/handles.h"
#include "sys/system_root.h"

namespace {

bool directory_exists(const char *path) {
    velm::sys::Directory dir(velm::sys::machine_path(path));
    if (!dir) {
        velm::error_line("%s folder do not exist or can't access. Please check your environment\n", path);
        return false;
    }
    velm::debug_line("Folder %s exist\n", path);
    return true;
}

}  // namespace

velm_status check_environment() {
    if (!directory_exists("/sys/class/net")) return VELM_ERR_OPEN_DIR;
    if (!directory_exists("/sys/devices/pci0000:00")) return VELM_ERR_OPEN_DIR;
    return VELM_OK;
}
