/*
 * Turns the descriptor text in a port's slot name into bus, switch and segment numbers, then, for
 * type H, swaps the firmware's I2C numbers for those of the running Linux. parse_bypass_descriptor
 * splits the text, checks and stores it field by field, and calls resolve_host_bus last, since
 * that starts from the parsed numbers. The root adapter number is shared through
 * g_x86_i2c_root_port_number, so the first H port does the lookup and later ones reuse its result.
 */
#include "bypass/bypass_descriptor.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bypass/i2c_adapters.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

int32_t g_x86_i2c_root_port_number = -1;

namespace {

using velm::debug_line;
using velm::error_line;

constexpr uint8_t kNoSwitch = 255;
constexpr int kMaxFields = 5;

// The descriptor's fields: the text from the first "(" on, split at runs of ".".
struct Fields {
    char text[kMaxFields][kNameSize] = {};
    int count = 0;
};

// "(H.3.1.255.2)" becomes "(H", "3", "1", "255" and "2)": the parentheses stay in the fields. Text
// after a fifth field is dropped and missing fields stay empty, so count is what tells a missing
// field from a written 0.
Fields split_descriptor(const char *descriptor) {
    Fields f;
    const char *p = descriptor;
    while (*p != '\0' && f.count < kMaxFields) {
        while (*p == '.') ++p;
        if (*p == '\0') break;
        size_t length = std::strcspn(p, ".");
        velm::text::copy_text(f.text[f.count++], std::string_view(p, length));
        p += length;
    }
    return f;
}

// A decimal number from the start of the field: leading blanks and a sign
// allowed, reading stops at the first non-digit, no digits read as 0.
long field_number(const char *field) { return std::strtol(field, nullptr, 10); }

bool is_switch_channel(long value) { return (value >= 0 && value <= 7) || value == kNoSwitch; }

// The adapters could not be listed: the lookup did not happen, so a later
// open looks again instead of quietly keeping the firmware's numbers.
velm_status lookup_failed(velm_status rc) {
    g_x86_i2c_root_port_number = -1;
    return rc;
}

velm_status find_root_adapter(const eth_device_entry &port) {
    if (g_x86_i2c_root_port_number != -1) return VELM_OK;
    // The lookup leaves its result alone when nothing matches, so this must be set first for 255
    // to mean not found afterwards.
    g_x86_i2c_root_port_number = 255;
    velm_status rc = get_x86_i2c_port_number(&g_x86_i2c_root_port_number, "SMBus I801");
    if (rc != VELM_OK) return lookup_failed(rc);
    if (g_x86_i2c_root_port_number == 255) {
        rc = get_x86_i2c_port_number(&g_x86_i2c_root_port_number, "Synopsys DesignWare I2C adapter");
        if (rc != VELM_OK) return lookup_failed(rc);
    }
    if (g_x86_i2c_root_port_number != 255 && g_x86_i2c_root_port_number != port.bypass_bus) {
        debug_line("x86 I2C root port number (%d) is different than BIOS assigned value (%d).\n",
                   g_x86_i2c_root_port_number, port.bypass_bus);
        debug_line("Use x86 I2C root port number: %d\n", g_x86_i2c_root_port_number);
    }
    if (g_x86_i2c_root_port_number == 255) {
        debug_line("No x86 I2C root port match exist pattern. Use BIOS assigned root port number (%d).\n",
                   port.bypass_bus);
    }
    return VELM_OK;
}

// Replaces the firmware's I2C numbers of a host-bus port with the adapters
// Linux uses: the root adapter, and the adapters Linux made for switch
// channels, which then need no switching by the control tool.
velm_status resolve_host_bus(eth_device_entry &port) {
    velm_status rc = find_root_adapter(port);
    if (rc != VELM_OK) return rc;
    if (g_x86_i2c_root_port_number != 255) port.bypass_bus = static_cast<uint8_t>(g_x86_i2c_root_port_number);

    // Switch 1 comes after the root number is settled because its adapter is searched for by the
    // parent's number. With bus 0 and channel 1, a match numbered 5 makes the bus 5 and mux1 255.
    // A search that fails or finds nothing leaves adapter at 255, and the port keeps its numbers.
    if (port.bypass_mux1 != kNoSwitch) {
        int32_t adapter = 255;
        get_i2c_mux_port_number(&adapter, port.bypass_bus, port.bypass_mux1);
        if (adapter != 255) {
            debug_line("[%s] I2C switch driver for switch 1 detected. Overwrite root port. (%d)\n", port.eth_name,
                       adapter);
            port.bypass_bus = static_cast<uint8_t>(adapter);
            port.bypass_mux1 = kNoSwitch;
        }
    }
    if (port.bypass_mux2 != kNoSwitch) {
        int32_t adapter = 255;
        // Once switch 1 is resolved or absent, bypass_bus is the adapter switch 2 sits on, 5 in
        // the example above.
        int32_t parent = port.bypass_mux1 == kNoSwitch ? port.bypass_bus : port.bypass_mux1;
        get_i2c_mux_port_number(&adapter, parent, port.bypass_mux2);
        if (adapter != 255) {
            debug_line("[%s] I2C switch driver for switch 2 detected. Overwrite root port. (%d)\n", port.eth_name,
                       adapter);
            port.bypass_bus = static_cast<uint8_t>(adapter);
            port.bypass_mux2 = kNoSwitch;
        }
    }
    return VELM_OK;
}

}  // namespace

velm_status parse_bypass_descriptor(eth_device_entry &port) {
    char name[kNameSize];
    velm::text::copy_text(name, port.slot_name);
    const char *open = std::strchr(name, '(');
    if (open == nullptr) return VELM_OK;
    Fields f = split_descriptor(open);

    if (std::strcmp(f.text[0], "(H") != 0 && std::strcmp(f.text[0], "(B") != 0) {
        error_line("SMBIOS data wrong format. (H/B area) String: %s\n", port.slot_name);
        return VELM_OK;
    }
    // Values are stored as soon as they pass, so a fault in a later field leaves the earlier ones
    // changed.
    port.bypass_type = f.text[0][1];

    long bus = field_number(f.text[1]);
    if (f.count < 2 || bus > 255) {
        error_line("SMBIOS data wrong format. (BUS) String: %s\n", port.slot_name);
        return VELM_OK;
    }
    port.bypass_bus = static_cast<uint8_t>(bus & 0xFF);

    uint8_t *switches[2] = {&port.bypass_mux1, &port.bypass_mux2};
    for (int s = 0; s < 2; ++s) {
        long channel = field_number(f.text[2 + s]);
        // The count check matters because an empty field reads as 0, itself a valid channel.
        // Without a fifth field the fourth may be "255)", which still reads as 255.
        if (f.count < 3 + s || !is_switch_channel(channel)) {
            error_line("SMBIOS data wrong format. (BUS) String: %s\n", port.slot_name);
            return VELM_OK;
        }
        *switches[s] = static_cast<uint8_t>(channel);
    }

    // Slot ports need no fifth field: write_i2c_record derives their MCU segment from port.fun.
    if (port.smbios_type == kSmbiosOnboardDevice) {
        char *close = std::strchr(f.text[4], ')');
        if (close != nullptr) *close = '\0';
        long segment = field_number(f.text[4]);
        if (f.count < 5 || segment < 1 || segment > 4) {
            error_line("SMBIOS data wrong format. (MCU_SEGMENT) String: %s\n", port.slot_name);
            return VELM_OK;
        }
        port.bypass_mcu_segment = static_cast<uint8_t>(segment);
    }

    // Set before the adapter lookup: if listing the adapters fails there, the port keeps this mark
    // and the firmware's numbers.
    port.bypass_control = 1;
    if (port.bypass_type == 'H') {
        velm_status rc = resolve_host_bus(port);
        if (rc != VELM_OK) return rc;
    }
    debug_line("Advanced LAN Bypass setting: TYPE: %s, BUS: %d.%d.%d, MCU_SEGMENT: %d, smbios type: %d\n",
               std::string_view(&port.bypass_type, 1), port.bypass_bus, port.bypass_mux1, port.bypass_mux2, port.bypass_mcu_segment,
               port.smbios_type);
    return VELM_OK;
}
