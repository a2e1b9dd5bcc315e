#include "platform/slot_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/config_reader.h"
#include "platform/pcie_switch.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/escape.h"
#include "text/messages.h"

namespace {

using velm::debug_line;
using velm::error_line;
using velm::platform::ConfigKey;
using velm::platform::ConfigPlace;

// One of the two names of a slot entry.
using SlotName = std::string smbios_slot_entry::*;
using SlotIndex = uint32_t;

// The slots by each of their two names, kept up to date as the pass renames,
// clears and adds slots: a group finds its slot without a walk over the
// table. Each name's slots are listed in table order.
class SlotsByName {
public:
    explicit SlotsByName(std::vector<smbios_slot_entry> &slots) : slots_(slots) {
        for (size_t i = 0; i < slots_.size(); ++i) add(static_cast<SlotIndex>(i));
    }

    // The first slot whose `field` holds `name`, or -1.
    int64_t first(SlotName field, const char *name) const {
        const std::vector<SlotIndex> *slots = find(field, name);
        return slots == nullptr || slots->empty() ? -1 : static_cast<int64_t>(slots->front());
    }

    // The slots whose `field` holds `name`, in table order.
    std::vector<SlotIndex> all(SlotName field, const char *name) const {
        const std::vector<SlotIndex> *slots = find(field, name);
        return slots == nullptr ? std::vector<SlotIndex>{} : *slots;
    }

    // Gives slot `i` the name `value`.
    void rename(SlotIndex i, const char *value) {
        smbios_slot_entry &slot = slots_[i];
        drop(by_current_, slot.slot_name, i);
        velm::text::copy_text(slot.slot_name, value);
        put(by_current_, slot.slot_name, i);
    }

    // Empties both names of slot `i`.
    void clear_names(SlotIndex i) {
        smbios_slot_entry &slot = slots_[i];
        drop(by_current_, slot.slot_name, i);
        drop(by_source_, slot.source_slot_name, i);
        slot.slot_name.clear();
        slot.source_slot_name.clear();
        put(by_current_, slot.slot_name, i);
        put(by_source_, slot.source_slot_name, i);
    }

    // Takes in slot `i`, just filled.
    void add(SlotIndex i) {
        const smbios_slot_entry &slot = slots_[i];
        put(by_current_, slot.slot_name, i);
        put(by_source_, slot.source_slot_name, i);
    }

private:
    using Index = std::unordered_map<std::string, std::vector<SlotIndex>>;

    const std::vector<SlotIndex> *find(SlotName field, const char *name) const {
        const Index &index = field == &smbios_slot_entry::source_slot_name ? by_source_ : by_current_;
        auto found = index.find(name);
        return found == index.end() ? nullptr : &found->second;
    }

    static void put(Index &index, const std::string &name, SlotIndex i) {
        std::vector<SlotIndex> &slots = index[name];
        slots.insert(std::lower_bound(slots.begin(), slots.end(), i), i);
    }

    static void drop(Index &index, const std::string &name, SlotIndex i) {
        auto found = index.find(name);
        if (found == index.end()) return;
        std::vector<SlotIndex> &slots = found->second;
        auto at = std::lower_bound(slots.begin(), slots.end(), i);
        if (at != slots.end() && *at == i) slots.erase(at);
    }

    std::vector<smbios_slot_entry> &slots_;
    Index by_current_;  // slot_name
    Index by_source_;   // source_slot_name
};

velm_status wrong_switch_entry(const ConfigPlace &at, std::string_view cause = {}) {
    std::string said = error_line("Wrong PCIe_SW_DEV/RXM_SLOT=\" format! %s line: %" PRId64 "\n", at.file, at.line);
    if (cause.empty()) return velm::platform::config_fault(at, said);
    // The line before, which says why, and this one: both are the fault's message.
    return velm::platform::config_fault(at, std::string(cause) + " " + said);
}

velm_status path_too_long(const ConfigPlace &at) {
    return velm::platform::config_fault(
        at, error_line("PCIe switch path longer than %d characters! %s line: %" PRId64 "\n", kNameSize - 1, at.file,
                       at.line));
}

// A group whose SLOT_NAME no slot carries: a finding of its own kind for
// the audit, which leaves the group out.
velm_status no_such_slot(const char *slot_name, const ConfigPlace &at) {
    std::string said =
        error_line("Can't find SLOT_NAME in SMBIOS type9/41 record! %s line: %" PRId64 "\n", at.file, at.line);
    velm::audit::Finding *finding =
        velm::audit::input_error(at.faults, at.file, at.line, said, velm::audit::LeftOut::group);
    if (finding == nullptr) return VELM_ERR_CONF_FILE_FORMAT;
    finding->kind = "config-no-slot";
    finding->advice = "no slot is named \"" + velm::text::hex_escape(slot_name) +
                      "\" (-sysinfo lists the slots' names); " + finding->advice;
    return VELM_OK;
}

class SlotEntries final : public velm::platform::ConfigVisitor {
public:
    explicit SlotEntries(std::vector<smbios_slot_entry> &slots) : table_(slots), slots_(slots) {}

    velm_status group(const char *slot_name, const ConfigPlace &at) override {
        group_slot_ = -1;
        looked_up_ = false;
        switch_found_ = false;
        taken_out_ = false;
        int64_t slot = slots_.first(&smbios_slot_entry::source_slot_name, slot_name);
        if (slot < 0) slot = slots_.first(&smbios_slot_entry::slot_name, slot_name);
        if (slot < 0) {
            velm_status rc = no_such_slot(slot_name, at);
            if (rc == VELM_OK) left_out_.push_back(at.line);
            return rc;
        }
        velm::text::copy_text(group_name_, slot_name);
        group_slot_ = slot;
        return VELM_OK;
    }

    velm_status entry(ConfigKey key, char *value, const ConfigPlace &at) override {
        if (group_slot_ < 0) return VELM_OK;  // of a group the audit leaves out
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

    // The SLOT_NAME lines of the groups the audit left out.
    const std::vector<std::int64_t> &left_out() const { return left_out_; }

private:
    // Renames the slots the firmware gave the group's name; failing those,
    // the slots that carry it now. The firmware's name is kept.
    velm_status change_name(const char *value, const ConfigPlace &at) {
        debug_line("%s\n", value);
        if (std::string said = velm::platform::name_too_long(value, at); !said.empty()) {
            return velm::platform::config_fault(at, said);
        }
        bool renamed = rename_where(&smbios_slot_entry::source_slot_name, value);
        if (!renamed) rename_where(&smbios_slot_entry::slot_name, value);
        return VELM_OK;
    }

    bool rename_where(SlotName field, const char *value) {
        std::vector<SlotIndex> named = slots_.all(field, group_name_);
        for (SlotIndex i : named) slots_.rename(i, value);
        return !named.empty();
    }

    // Once per group: find the switch's upstream port below the group's
    // slot. Nothing changes until an entry is applied: an entry that the
    // audit leaves out leaves the slot as it was.
    velm_status look_up_switch(const ConfigPlace &at) {
        const smbios_slot_entry &slot = table_[static_cast<size_t>(group_slot_)];
        switch_at_[0] = slot.bus;
        switch_at_[1] = slot.dev;
        switch_at_[2] = slot.fun;
        velm::text::copy_text(switch_path_, slot.smbios_path.c_str());
        velm_status found = get_pcie_switch_bus(switch_at_, switch_path_);
        if (found == -1) return path_too_long(at);
        // Its own error line says why.
        if (found != 0 && found != 1) return wrong_switch_entry(at, kNoPcieSwitchLine);
        switch_found_ = found == 1;
        looked_up_ = true;
        return VELM_OK;
    }

    // Once per group, when its first switch entry is applied: the slot
    // itself leaves the matching, switch or not.
    void take_out_group_slot() {
        if (taken_out_) return;
        velm::text::copy_text(table_[static_cast<size_t>(group_slot_)].smbios_path, switch_path_);
        for (SlotIndex i : slots_.all(&smbios_slot_entry::slot_name, group_name_)) {
            slots_.clear_names(i);
            smbios_slot_entry &named = table_[i];
            named.bus = named.dev = named.fun = 255;
        }
        taken_out_ = true;
    }

    velm_status add_switch_slots(const char *value, const ConfigPlace &at) {
        if (!looked_up_) {
            velm_status rc = look_up_switch(at);
            if (rc != VELM_OK || !looked_up_) return rc;  // left out, the audit tries again at the next entry
        }
        if (!switch_found_) {
            take_out_group_slot();
            return VELM_OK;
        }

        velm::platform::trace_split(value);
        std::string_view fields[3];
        if (velm::platform::split_fields(value, "/", fields, 3) < 2) return wrong_switch_entry(at);
        std::string_view range[2];
        if (velm::platform::split_fields(fields[0], "/-", range, 2) < 2) return wrong_switch_entry(at);
        const std::string_view traced[3] = {range[0], range[1], fields[1]};
        velm::platform::trace_fields(traced, 3);
        if (std::string said = velm::platform::name_too_long(fields[1], at); !said.empty()) {
            return velm::platform::config_fault(at, said);
        }

        int first = device_number(range[0]);
        int last = device_number(range[1]);
        if (last < first) std::swap(first, last);

        // Every slot of the entry fits, with its path, or none is added.
        char path[kNameSize];
        if (!velm::text::format_text(path, sizeof path, "%s/0000:%.2x:00.0", switch_path_, switch_at_[0])) {
            return path_too_long(at);
        }
        take_out_group_slot();
        for (int device = first; device <= last; ++device) {
            smbios_slot_entry &added = table_.emplace_back();
            velm::text::copy_text(added.slot_name, fields[1]);
            added.type = kSmbiosSystemSlot;
            added.bus = static_cast<uint8_t>(switch_at_[0] + 1);  // the switch's internal bus
            added.dev = static_cast<uint8_t>(device);
            added.fun = 0;
            velm::text::copy_text(added.smbios_path, path);
            debug_line("smbios path %s\n", added.smbios_path);
            slots_.add(static_cast<SlotIndex>(table_.size() - 1));
        }
        return VELM_OK;
    }

    // A hexadecimal device number, low eight bits.
    static int device_number(std::string_view field) {
        std::string text(field);
        return static_cast<int>(std::strtoul(text.c_str(), nullptr, 16) & 0xFF);
    }

    std::vector<smbios_slot_entry> &table_;
    SlotsByName slots_;
    char group_name_[kNameSize] = {};
    int64_t group_slot_ = -1;  // -1 in a group the audit leaves out
    bool looked_up_ = false;
    bool switch_found_ = false;
    bool taken_out_ = false;
    uint8_t switch_at_[3] = {};
    char switch_path_[kNameSize] = {};  // the directory of the switch's upstream port
    std::vector<std::int64_t> left_out_;
};

}  // namespace

velm_status velm::platform::apply_slot_entries(PlatformConfig &config, std::vector<smbios_slot_entry> &slots,
                                               audit::Findings *faults) {
    SlotEntries entries(slots);
    velm_status rc = config.visit(entries, faults);
    for (std::int64_t line : entries.left_out()) config.leave_out_group(line);
    return rc;
}

velm_status velm_check_conf_file_SW(const char *conf_file, std::vector<smbios_slot_entry> &slots) {
    SlotEntries entries(slots);
    return velm::platform::read_platform_config(conf_file, entries);
}
