/*
 * Tests that two sysfs directories open and stops at the first failure with VELM_ERR_OPEN_DIR;
 * directory_exists reports the outcome it is given.
 */
#include "discovery/net_class.h"
#include "pipeline/pipeline.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "text/messages.h"

namespace {

bool directory_exists(const char *path, bool opened) {
    if (!opened) {
        velm::error_line("%s folder do not exist or can't access. Please check your environment\n", path);
        return false;
    }
    velm::debug_line("Folder %s exist\n", path);
    return true;
}

}  // namespace

velm_status check_environment() {
    // The interfaces' directory stays open for the scan and the report.
    if (!directory_exists("/sys/class/net", velm::discovery::open_net_class())) return VELM_ERR_OPEN_DIR;
    const char *pci_root = "/sys/devices/pci0000:00";
    // This Directory is a temporary that lasts just for the test, unlike the class directory
    // above, which velm_close closes.
    if (!directory_exists(pci_root, static_cast<bool>(velm::sys::Directory(velm::sys::machine_path(pci_root))))) {
        return VELM_ERR_OPEN_DIR;
    }
    return VELM_OK;
}
