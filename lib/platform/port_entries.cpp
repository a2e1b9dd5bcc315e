#include "platform/port_entries.h"

#include <string_view>

#include "platform/config_reader.h"
#include "tables/name_index.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/messages.h"

namespace {

using velm::error_line;
using velm::platform::ConfigKey;
using velm::platform::ConfigPlace;

// bypass_control is what tells A_BYPASS from A_BYPASS-C, which share one feature.
struct FeatureWord {
    const char *word;
    uint8_t feature;
    uint8_t bypass_control;
};

// The words of the file, compared exactly. "N/A" is written "NA", and
// "NCSI/1PPS" as NCSI followed by a fourth field 1PPS, since "/" splits fields.
constexpr FeatureWord kFeatureWords[] = {
    {"A_BYPASS", FEATURE_A_BYPASS, 0}, {"A_BYPASS-C", FEATURE_A_BYPASS, 1}, {"L_BYPASS", FEATURE_L_BYPASS, 0},
    {"POE", FEATURE_POE, 0},           {"NA", FEATURE_NA, 0},               {"1PPS", FEATURE_1PPS, 0},
    {"NCSI", FEATURE_NCSI, 0},         {"A_BYPASS_I2C", FEATURE_A_BYPASS_I2C, 0},
};

// Needs at least three fields, since it reads fields[2] directly. "0/LAN1/NCSI/1PPS" first matches
// NCSI and then becomes FEATURE_NCSI_1PPS through its fourth field; after other words a fourth
// field is ignored.
bool feature_of(const std::string_view *fields, int count, FeatureWord &out) {
    for (const FeatureWord &word : kFeatureWords) {
        if (fields[2] != word.word) continue;
        out = word;
        if (out.feature == FEATURE_NCSI && count > 3 && fields[3] == "1PPS") out.feature = FEATURE_NCSI_1PPS;
        return true;
    }
    return false;
}

class PortEntries final : public velm::platform::ConfigVisitor {
public:
    // `notes`, when given, takes the entries that reach no port.
    PortEntries(std::vector<eth_device_entry> &ports, velm::platform::PlatformConfig *notes, bool force)
        : ports_(ports), notes_(notes), force_(force) {}

    velm_status group(const char *slot_name, const ConfigPlace &) override {
        velm::text::copy_text(slot_name_, slot_name);
        return VELM_OK;
    }

    velm_status entry(ConfigKey key, char *value, const ConfigPlace &at) override {
        switch (key) {
        case ConfigKey::kFeature:
            return apply_feature(value, at);
        case ConfigKey::kBusOrder:
            return apply_bus_order(value, at);
        case ConfigKey::kSwitchSlots:
        case ConfigKey::kChangeName:
            break;  // the slot pass's entries
        }
        return VELM_OK;
    }

private:
    // Four, since NCSI with 1PPS takes a fourth field; further ones are not taken.
    static constexpr int kMaxFields = 4;

    // The ports of the group's slot with this function number, in table
    // order; when none is, notes the entry. `wanted_bus` (a bus_order) also
    // narrows them, unless negative.
    template <typename Apply>
    void for_each_port(const char *value, ConfigKey key, const ConfigPlace &at, int function, int wanted_bus,
                       Apply apply) {
        bool in_slot = false;
        bool with_function = false;
        bool reached = false;
        for (uint32_t i : ports_by_slot_.equal(slot_name_)) {
            eth_device_entry &port = ports_[i];
            in_slot = true;
            if (port.fun != function) continue;
            with_function = true;
            if (wanted_bus >= 0 && port.bus_order != wanted_bus) continue;
            reached = true;
            apply(port);
        }
        if (!reached && notes_ != nullptr) {
            notes_->note_unreached({at.line, key, value, slot_name_, function, wanted_bus, in_slot, with_function});
        }
    }

    int split(const char *value, std::string_view *fields) {
        velm::platform::trace_split(value);
        int count = velm::platform::split_fields(value, "/", fields, kMaxFields);
        velm::platform::trace_fields(fields, count);
        return count;
    }

    velm_status apply_bus_order(const char *value, const ConfigPlace &at) {
        std::string_view fields[kMaxFields];
        if (split(value, fields) < 3) {
            return velm::platform::config_fault(
                at, error_line("Wrong FUNCTION/NAME/BUS_ORDER=\" format! %s line: %" PRId64 "\n", at.file, at.line));
        }
        if (std::string said = velm::platform::name_too_long(fields[1], at); !said.empty()) {
            return velm::platform::config_fault(at, said);
        }
        int wanted = fields[2][0] == 'H' ? 1 : 0;
        for_each_port(value, ConfigKey::kBusOrder, at, velm::platform::function_digit(fields[0]), wanted,
                      [&](eth_device_entry &port) { velm::text::copy_text(port.panel_name, fields[1]); });
        return VELM_OK;
    }

    velm_status apply_feature(const char *value, const ConfigPlace &at) {
        std::string_view fields[kMaxFields];
        int count = split(value, fields);
        if (count < 3) {
            return velm::platform::config_fault(
                at, error_line("Wrong FUNCTION/NAME/FEATURE=\" format! %s line: %" PRId64 "\n", at.file, at.line));
        }
        FeatureWord word{};
        if (!feature_of(fields, count, word)) {
            return velm::platform::config_fault(
                at, error_line("Not supported feature! %s line: %" PRId64 "\n", at.file, at.line));
        }
        if (std::string said = velm::platform::name_too_long(fields[1], at); !said.empty()) {
            return velm::platform::config_fault(at, said);
        }
        for_each_port(value, ConfigKey::kFeature, at, velm::platform::function_digit(fields[0]), -1,
                      [&](eth_device_entry &port) {
            // Compared without the flag an earlier entry may have set, so an
            // entry that agrees with the catalogue is never called a mismatch.
            uint8_t stored = port.feature & static_cast<uint8_t>(~kFeatureMismatch);
            if (stored != FEATURE_NONE && stored != word.feature && !force_) {
                port.feature |= kFeatureMismatch;
                error_line("CFG file feature (%s) is not matched with Orvane default feature. Slot Name (%s) CFG "
                           "file line: %" PRId64 "\n",
                           fields[2], port.slot_name, at.line);
                error_line("If you want to overwrite please add -F command!\n");
                return;
            }
            velm::text::copy_text(port.panel_name, fields[1]);
            port.feature = word.feature;
            port.bypass_control = word.bypass_control;
        });
        return VELM_OK;
    }

    std::vector<eth_device_entry> &ports_;
    velm::platform::PlatformConfig *notes_;
    bool force_;
    char slot_name_[kNameSize] = {};
    // The pass changes panel names and features, never slot names.
    const NameIndex<eth_device_entry> ports_by_slot_{ports_, &eth_device_entry::slot_name};
};

}  // namespace

velm_status velm::platform::apply_port_entries(PlatformConfig &config, std::vector<eth_device_entry> &ports,
                                               const Options &options, audit::Findings *faults) {
    PortEntries entries(ports, &config, options.force_flag);
    return config.visit(entries, faults);
}

velm_status velm_check_conf_file(const char *conf_file, bool force, std::vector<eth_device_entry> &ports) {
    PortEntries entries(ports, nullptr, force);
    return velm::platform::read_platform_config(conf_file, entries);
}
