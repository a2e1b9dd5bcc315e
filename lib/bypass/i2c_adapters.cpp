/*
 * Finds an I2C adapter's Linux number by scanning the adapter directory and matching text in each
 * entry's name file. The switch-channel lookup builds the name Linux gives such an adapter and
 * runs the same scan, so both share its results and failure codes.
 */
#include "bypass/i2c_adapters.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/handles.h"
#include "sys/system_root.h"
#include "text/bounded_copy.h"
#include "text/line_reader.h"
#include "text/messages.h"

namespace {

constexpr const char *kAdapterDirectory = "/sys/class/i2c-adapter";
constexpr size_t kNamePathSize = 1000;
constexpr size_t kAdapterNameSize = 100;  // the first 99 characters of the name file count

// The first line of an adapter's name file; false when it has none.
bool read_adapter_name(const char *name_path, char (&adapter_name)[kAdapterNameSize]) {
    velm::sys::File file(velm::sys::machine_path(name_path), "r");
    if (!file) return false;
    velm::text::LineReader reader(file.get());
    if (!reader.next()) return false;
    velm::text::copy_text(adapter_name, reader.line());
    return true;
}

}  // namespace

velm_status get_x86_i2c_port_number(int32_t *result, const char *name) {
    velm::sys::Directory dir(velm::sys::machine_path(kAdapterDirectory));
    if (!dir) {
        velm::error_line("Error: Cannot access %s\n", kAdapterDirectory);
        return VELM_ERR_OPEN_DIR;
    }
    // The first match in directory order wins and ends the scan; that order is whatever the system
    // returns, not by adapter number.
    while (const dirent *entry = dir.next()) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        char name_path[kNamePathSize];
        velm::text::format_text(name_path, sizeof name_path, "%s/%s/%s", kAdapterDirectory, entry->d_name, "name");
        velm::debug_line("%s, %s\n", name_path, entry->d_name);
        char adapter_name[kAdapterNameSize];
        // An entry without a readable first line is passed over, so it cannot fail the whole
        // lookup.
        if (!read_adapter_name(name_path, adapter_name)) continue;
        if (std::strstr(adapter_name, name) == nullptr) continue;
        velm::debug_line("Root bus: %s, founded.\n", entry->d_name);
        // The number follows the last dash: "i2c-5" gives 5. A matching entry without a dash still
        // ends the scan, with *result unchanged.
        const char *dash = std::strrchr(entry->d_name, '-');
        if (dash != nullptr && result != nullptr) *result = static_cast<int32_t>(std::strtol(dash + 1, nullptr, 10));
        return VELM_OK;
    }
    return VELM_OK;
}

velm_status get_i2c_mux_port_number(int32_t *result, int32_t parent, int32_t channel) {
    char pattern[kAdapterNameSize];
    // The closing parenthesis keeps channel 1 from matching channel 10, since the scan accepts the
    // pattern anywhere in a name.
    velm::text::format_text(pattern, sizeof pattern, "i2c-%d-mux (chan_id %d)", parent, channel);
    velm::debug_line("Found I2C mux port: %s\n", pattern);
    velm_status rc = get_x86_i2c_port_number(result, pattern);
    velm::debug_line("I2C mux port number: %d\n", result != nullptr ? *result : -1);
    return rc;
}
