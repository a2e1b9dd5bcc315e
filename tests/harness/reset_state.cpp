/*
 * Writes a start value into the library's global options, file names and tables, then replaces the
 * current machine with an empty one and returns the system root to /. A setting added to the
 * library needs a line here too, or its value carries over from one test to the next.
 */
#include "harness/reset_state.h"

#include <cstring>
#include <initializer_list>

#include "bypass/bypass_descriptor.h"
#include "libvelm.h"
#include "lifecycle/lifecycle.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace velm::test {

void reset_library_state() {
    g_config_flag = 0;
    g_legacy_flag = 0;
    g_force_flag = 0;
    g_RXM_name_flag = 0;
    g_smbios_flag = 0;
    g_sort_slotname = 0;
    g_vm_bypass = 0;
    g_diag = 0;
    g_dmi_dump = 0;
    g_novlan = 0;
    g_naming_scheme = 1;
    for (char *name : {g_config_file_name, g_RXM_name_file_name, g_smbios_file_name, g_entry_point_file, g_dmi_file,
                       g_dmi_dump_file}) {
        // The loop sees plain pointers without their array sizes, so a buffer listed above must
        // hold at least VELM_FILE_NAME_SIZE bytes.
        std::memset(name, 0, VELM_FILE_NAME_SIZE);
    }
    g_error_message_open = 1;
    g_debug_message_open = 0;
    velm::set_message_stream(nullptr);
    g_velm_init = -1;
    g_x86_i2c_root_port_number = -1;
    // Tests write entries anywhere, past the counts too: all of them go.
    std::memset(velm_eth_device_mapping, 0, sizeof velm_eth_device_mapping);
    std::memset(velm_smbios_t9_t41_mapping, 0, sizeof velm_smbios_t9_t41_mapping);
    clear_device_tables();
    velm::replace_current_machine({});
    velm_set_system_root("/");
}

}  // namespace velm::test
