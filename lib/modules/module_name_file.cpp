#include "modules/module_name_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "sys/file_failure.h"
#include "sys/handles.h"
#include "sys/input_paths.h"
#include "tables/findings.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/line_reader.h"
#include "text/messages.h"
#include "text/trim.h"

namespace {

using velm::debug_line;
using velm::error_line;

struct FeatureWord {
    const char *word;
    uint8_t code;
};

// The whole word must match, capitals included: "poe" is refused. NA and N/A are two spellings of
// one feature.
constexpr FeatureWord kFeatureWords[] = {
    {"A_BYPASS", FEATURE_A_BYPASS}, {"L_BYPASS", FEATURE_L_BYPASS}, {"POE", FEATURE_POE},
    {"NA", FEATURE_NA},             {"N/A", FEATURE_NA},            {"NCSI", FEATURE_NCSI},
    {"A_BYPASS_I2C", FEATURE_A_BYPASS_I2C},
};

bool feature_code(std::string_view word, uint8_t &code) {
    for (const FeatureWord &f : kFeatureWords) {
        if (word == f.word) {
            code = f.code;
            return true;
        }
    }
    return false;
}

// The next field of `line` from `at`, separated by blanks (not tabs).
std::string_view next_field(const char *line, size_t &at) {
    while (line[at] == ' ') ++at;
    size_t start = at;
    while (line[at] != '\0' && line[at] != ' ') ++at;
    // Empty at the end of the line. The view points into the line and has no terminator of its
    // own.
    return std::string_view(line + start, at - start);
}

bool already_listed(const eth_device_entry &port, const char *name) {
    for (int k = 0; k < port.listed_model_number && k < kMaxListedModels; ++k) {
        if (port.listed_models[k] == name) return true;
    }
    return false;
}

void apply_entry(std::vector<eth_device_entry> &ports, const char *name, const char *short_form, uint8_t code) {
    for (eth_device_entry &port : ports) {
        // Only candidate lists of system slots ("RXM-Z313/Z316/Z317") are narrowed.
        if (port.smbios_type != kSmbiosSystemSlot || port.model.size() <= 8) continue;
        bool matches = port.model.find(name) != std::string::npos ||
                       (short_form[0] != '\0' && port.model.find(short_form) != std::string::npos);
        if (!matches) continue;
        if (port.listed_model_number == 0) {
            port.feature = code;
            if (code == FEATURE_A_BYPASS && port.fun % 2 == 0) port.bypass_control = 1;
        } else if (port.feature != code) {
            // Listed modules that disagree on the feature leave it unknown.
            port.feature = 0;
            port.bypass_control = 0;
        }
        // A port keeps at most three listed names.
        if (!already_listed(port, name) && port.listed_model_number < kMaxListedModels) {
            velm::text::copy_text(port.listed_models[port.listed_model_number], name);
            ++port.listed_model_number;
        }
    }
}

}  // namespace

velm_status velm_check_RXM_name_file(const char *path, std::vector<eth_device_entry> &ports,
                                     velm::audit::Findings *faults) {
    if (path == nullptr) return VELM_OK;
    // A file the user named: opened as given.
    velm::sys::File file(velm::sys::input_file(path), "r");
    if (!file) {
        velm::sys::note_file_failure(path, errno);
        // An audit goes on without the file; this is its finding.
        velm::audit::input_error(faults, path, 0, error_line("Error: Open file %s failed.\n", path),
                                 velm::audit::LeftOut::file);
        return VELM_ERR_OPEN_FILE;
    }
    bool any_entry = false;
    bool any_fault = false;  // that an audit left out
    velm::text::LineReader reader(file.get());
    while (reader.next()) {
        char *line = reader.line();
        str_eliminate_header_space(line);
        str_eliminate_end_space(line);
        if (line[0] == '\0' || line[0] == '#') continue;
        debug_line("%s\n", line);

        // An audit leaves a faulty line out and reads on.
        auto fault = [&](std::string_view said) {
            any_fault = velm::audit::input_error(faults, path, reader.line_number(), said,
                                                 velm::audit::LeftOut::line) != nullptr;
            return any_fault;
        };
        size_t at = 0;
        std::string_view name = next_field(line, at);
        std::string_view feature = next_field(line, at);
        if (feature.empty()) {
            if (fault(error_line("can't find feature for RXM in %s file line %" PRId64 "\n", path,
                                 reader.line_number()))) {
                continue;
            }
            return VELM_ERR_CONF_FILE_FORMAT;
        }
        uint8_t code = 0;
        if (!feature_code(feature, code)) {
            if (fault(error_line("Not supported feature for RXM in %s line %" PRId64 "\n", path,
                                 reader.line_number()))) {
                continue;
            }
            return VELM_ERR_CONF_FILE_FORMAT;
        }
        // A name is stored in 255 characters; a longer one is refused, not cut.
        if (name.size() >= kNameSize) {
            if (fault(error_line("RXM NAME longer than %d characters in %s line %" PRId64 "\n", kNameSize - 1, path,
                       reader.line_number()))) continue;
            return VELM_ERR_CONF_FILE_FORMAT;
        }
        any_entry = true;
        char name_text[kNameSize];
        char feature_text[kNameSize];
        velm::text::copy_text(name_text, name);
        velm::text::copy_text(feature_text, feature);
        debug_line("%s\n", name_text);
        debug_line("%s\n", feature_text);

        char short_form[kNameSize] = "";
        if (name.substr(0, 4) == "RXM-") {
            velm::text::format_text(short_form, sizeof short_form, "/%.4s", name_text + 4);
            debug_line("%s\n", short_form);
        }
        apply_entry(ports, name_text, short_form, code);
    }
    if (!any_entry && !any_fault) {
        std::string said = error_line("Can't find RXM NAME in %s\n", path);
        if (velm::audit::input_error(faults, path, 0, said, velm::audit::LeftOut::file) != nullptr) {
            return VELM_OK;
        }
        return VELM_ERR_CONF_FILE_FORMAT;
    }
    return VELM_OK;
}
