#include "platform/slot_entries.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "lifecycle/messages.h"
#include "platform/config_reader.h"
#include "platform/pcie_switch.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

using velm::debug_line;
using velm::error_line;
using velm::platform::ConfigKey;
using velm::platform::ConfigPlace;

// One of the two names of a slot entry.
using SlotName = char (smbios_slot_entry::*)[kNameSize];

uint32_t slot_count() {
    uint32_t count = velm_system_environment_info.eth_smbios_t9_t41_number;
    return count > kMaxSlots ? kMaxSlots : count;
}

// Index of the first slot whose `field` holds `name`, or -1.
int find_slot(SlotName field, const char *name) {
    for (uint32_t i = 0; i < slot_count(); ++i) {
        if (std::strcmp(velm_smbios_t9_t41_mapping[i].*field, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

velm_status wrong_switch_entry(const ConfigPlace &at) {
    error_line("Wrong PCIe_SW_DEV/RXM_SLOT=\" format! %s line: %" PRId64 "\n", at.file, at.line);
    return VELM_ERR_CONF_FILE_FORMAT;
}

velm_status path_too_long(const ConfigPlace &at) {
    error_line("PCIe switch path longer than %d characters! %s line: %" PRId64 "\n", kNameSize - 1, at.file, at.line);
    return VELM_ERR_CONF_FILE_FORMAT;
}

class SlotEntries final : public velm::platform::ConfigVisitor {
public:
    velm_status group(const char *slot_name, const ConfigPlace &at) override {
        int slot = find_slot(&smbios_slot_entry::source_slot_name, slot_name);
        if (slot < 0) slot = find_slot(&smbios_slot_entry::slot_name, slot_name);
        if (slot < 0) {
            error_line("Can't find SLOT_NAME in SMBIOS type9/41 record! %s line: %" PRId64 "\n", at.file, at.line);
            return VELM_ERR_CONF_FILE_FORMAT;
        }
        velm::text::copy_text(group_name_, slot_name);
        group_slot_ = slot;
        looked_up_ = false;
        switch_found_ = false;
        return VELM_OK;
    }

    velm_status entry(ConfigKey key, char *value, const ConfigPlace &at) override {
        switch (key) {
        case ConfigKey::kChangeName:
            return change_name(value, at);
        case ConfigKey::kSwitchSlots:
            return add_switch_slots(value, at);
        case ConfigKey::kFeature:
        case ConfigKey::kBusOrder:
            break;  // the port pass's entries
        }
        return VELM_OK;
    }

private:
    // Renames the slots the firmware gave the group's name; failing those,
    // the slots that carry it now. The firmware's name is kept.
    velm_status change_name(const char *value, const ConfigPlace &at) {
        debug_line("%s\n", value);
        if (!velm::platform::name_fits(value, at)) return VELM_ERR_CONF_FILE_FORMAT;
        bool renamed = rename_where(&smbios_slot_entry::source_slot_name, value);
        if (!renamed) rename_where(&smbios_slot_entry::slot_name, value);
        return VELM_OK;
    }

    bool rename_where(SlotName field, const char *value) {
        bool any = false;
        for (uint32_t i = 0; i < slot_count(); ++i) {
            smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[i];
            if (std::strcmp(slot.*field, group_name_) != 0) continue;
            velm::text::copy_text(slot.slot_name, value);
            any = true;
        }
        return any;
    }

    // Once per group: find the switch's upstream port below the group's slot,
    // then take the slot itself out of the matching, switch or not.
    velm_status look_up_switch(const ConfigPlace &at) {
        smbios_slot_entry &slot = velm_smbios_t9_t41_mapping[group_slot_];
        switch_at_[0] = slot.bus;
        switch_at_[1] = slot.dev;
        switch_at_[2] = slot.fun;
        velm_status found = get_pcie_switch_bus(switch_at_, slot.smbios_path);
        if (found == -1) return path_too_long(at);
        if (found != 0 && found != 1) return wrong_switch_entry(at);
        switch_found_ = found == 1;
        for (uint32_t i = 0; i < slot_count(); ++i) {
            smbios_slot_entry &named = velm_smbios_t9_t41_mapping[i];
            if (std::strcmp(named.slot_name, group_name_) != 0) continue;
            std::memset(named.slot_name, 0, sizeof named.slot_name);
            std::memset(named.source_slot_name, 0, sizeof named.source_slot_name);
            named.bus = named.dev = named.fun = 255;
        }
        looked_up_ = true;
        return VELM_OK;
    }

    velm_status add_switch_slots(const char *value, const ConfigPlace &at) {
        if (!looked_up_) {
            velm_status rc = look_up_switch(at);
            if (rc != VELM_OK) return rc;
        }
        if (!switch_found_) return VELM_OK;

        velm::platform::trace_split(value);
        std::string_view fields[3];
        if (velm::platform::split_fields(value, "/", fields, 3) < 2) return wrong_switch_entry(at);
        std::string_view range[2];
        if (velm::platform::split_fields(fields[0], "/-", range, 2) < 2) return wrong_switch_entry(at);
        const std::string_view traced[3] = {range[0], range[1], fields[1]};
        velm::platform::trace_fields(traced, 3);
        if (!velm::platform::name_fits(fields[1], at)) return VELM_ERR_CONF_FILE_FORMAT;

        int first = device_number(range[0]);
        int last = device_number(range[1]);
        if (last < first) std::swap(first, last);

        // Every slot of the entry fits, with its path, or none is added.
        const smbios_slot_entry &group_slot = velm_smbios_t9_t41_mapping[group_slot_];
        char path[kNameSize];
        if (!velm::text::format_text(path, sizeof path, "%s/0000:%.2x:00.0", group_slot.smbios_path, switch_at_[0])) {
            return path_too_long(at);
        }
        uint32_t &count = velm_system_environment_info.eth_smbios_t9_t41_number;
        if (count + static_cast<uint32_t>(last - first + 1) > kMaxSlots) {
            error_line("Slot table full, it holds %d slots! %s line: %" PRId64 "\n", kMaxSlots, at.file, at.line);
            return VELM_ERR_CONF_FILE_FORMAT;
        }
        for (int device = first; device <= last; ++device) {
            smbios_slot_entry &added = velm_smbios_t9_t41_mapping[count];
            std::memset(&added, 0, sizeof added);
            velm::text::copy_text(added.slot_name, fields[1]);
            added.type = kSmbiosSystemSlot;
            added.bus = static_cast<uint8_t>(switch_at_[0] + 1);  // the switch's internal bus
            added.dev = static_cast<uint8_t>(device);
            added.fun = 0;
            velm::text::copy_text(added.smbios_path, path);
            debug_line("smbios path %s\n", added.smbios_path);
            ++count;
        }
        return VELM_OK;
    }

    // A hexadecimal device number, low eight bits.
    static int device_number(std::string_view field) {
        std::string text(field);
        return static_cast<int>(std::strtoul(text.c_str(), nullptr, 16) & 0xFF);
    }

    char group_name_[kNameSize] = {};
    int group_slot_ = -1;
    bool looked_up_ = false;
    bool switch_found_ = false;
    uint8_t switch_at_[3] = {};
};

}  // namespace

velm_status velm_check_conf_file_SW(const char *conf_file) {
    SlotEntries entries;
    return velm::platform::read_platform_config(conf_file, entries);
}
