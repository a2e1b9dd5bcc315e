/*
 * Goes one level down the sysfs device tree: it builds the directory name of the device at
 * location, lists it, and puts the address of the first child device it meets back into location.
 * Since path then names the directory just listed, calling again with the same two arguments goes
 * one level deeper; an empty path starts at the root.
 */
#include "platform/pcie_switch.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/config_reader.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

velm_status get_pcie_switch_bus(uint8_t location[3], char path[kNameSize]) {
    char directory[kNameSize];
    // Bus 0x00, device 0x1c, function 0 with an empty path gives
    // "/sys/devices/pci0000:00/0000:00:1c.0".
    bool fits = path[0] == '\0'
                    ? velm::text::format_text(directory, sizeof directory, "/sys/devices/pci0000:00/0000:%.2x:%.2x.%.1x",
                                              location[0], location[1], location[2])
                    : velm::text::format_text(directory, sizeof directory, "%s/0000:%.2x:%.2x.%.1x", path, location[0],
                                              location[1], location[2]);
    if (!fits) return -1;
    // path changes before the directory is opened, so it holds the new name even when the opening
    // fails.
    velm::text::copy_text(path, kNameSize, directory);
    velm::debug_line("get_pcie_switch_bus\n");
    velm::debug_line("%s\n", directory);

    velm::sys::Directory dir(velm::sys::machine_path(directory));
    if (!dir) {
        velm::error_line("Can't find PCIe switch, please check the config file!\n");
        return VELM_ERR_CONF_FILE_FORMAT;
    }
    // The device's own entries (its port services, "0000:00:1c.0:pcie001")
    // begin with its name; its child devices begin with "0000:" too.
    char own_name[32];
    velm::text::format_text(own_name, sizeof own_name, "0000:%.2x:%.2x.%.1x", location[0], location[1], location[2]);
    constexpr std::string_view kDomain = "0000:";
    while (const dirent *entry = dir.next()) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!name.starts_with(kDomain) || name.starts_with(own_name)) continue;
        std::string_view found = name.substr(kDomain.size());
        velm::debug_line("%s\n", found);
        std::string_view parts[3];
        int count = velm::platform::split_fields(found, ":.", parts, 3);
        // A child "0000:02:00.0" is split into "02", "00" and "0", read as hexadecimal; a missing
        // part becomes 0.
        for (int i = 0; i < 3; ++i) {
            std::string part(i < count ? parts[i] : std::string_view());
            location[i] = static_cast<uint8_t>(std::strtoul(part.c_str(), nullptr, 16) & 0xFF);
            velm::debug_line("%x\n", location[i]);
        }
        return 1;
    }
    return 0;
}
