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

namespace {
constexpr size_t kReservedEntries = 1024;
}  // namespace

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
        std::memset(name, 0, VELM_FILE_NAME_SIZE);
    }
    g_error_message_open = 1;
    g_debug_message_open = 0;
    velm::set_message_stream(nullptr);
    g_velm_init = -1;
    g_x86_i2c_root_port_number = -1;
    // What the library found is all in the machine: a new one forgets it.
    velm::replace_current_machine({});
    // Room for the entries a test fills one by one, so that those it holds
    // keep their place while it adds more.
    velm::current_machine_to_change().ports.reserve(kReservedEntries);
    velm::current_machine_to_change().slots.reserve(kReservedEntries);
    velm_set_system_root("/");
}

}  // namespace velm::test

namespace velm::test {

velm::Machine &machine_state() { return velm::current_machine_to_change(); }

eth_device_entry &port_at(size_t i) {
    std::vector<eth_device_entry> &ports = machine_state().ports;
    if (ports.size() <= i) ports.resize(i + 1);
    return ports[i];
}

smbios_slot_entry &slot_at(size_t i) {
    std::vector<smbios_slot_entry> &slots = machine_state().slots;
    if (slots.size() <= i) slots.resize(i + 1);
    return slots[i];
}

void set_port_count(size_t count) { machine_state().ports.resize(count); }

void set_slot_count(size_t count) { machine_state().slots.resize(count); }

}  // namespace velm::test
