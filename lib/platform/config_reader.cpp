/*
 * Turns the configuration file into a list of group starts and entries, then replays that list to
 * a visitor. PlatformConfig::read must come first: it fills lines_ and records where the grammar
 * broke, and visit prints that error only after handing over everything before it. Outside an
 * audit a grammar fault therefore surfaces in visit, while in an audit read reports it and goes
 * on. The free functions split and check values for the visitors.
 */
#include "platform/config_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/file_failure.h"
#include "sys/handles.h"
#include "tables/tables.h"
#include "text/key_line.h"
#include "text/line_reader.h"
#include "text/messages.h"
#include "text/trim.h"

namespace velm::platform {

namespace {

constexpr const char *kGroupKey = "SLOT_NAME=\"";

struct EntryKey {
    const char *text;
    ConfigKey key;
};

// Tried in this order on every line of a group.
constexpr EntryKey kEntryKeys[] = {
    {"PCIe_SW_DEV/RXM_SLOT=\"", ConfigKey::kSwitchSlots},
    {"CHANGE_NAME=\"", ConfigKey::kChangeName},
    {"FUNCTION/NAME/FEATURE=\"", ConfigKey::kFeature},
    {"FUNCTION/NAME/BUS_ORDER=\"", ConfigKey::kBusOrder},
};

// Blank: nothing but spaces, tabs and line ends. A line of a file with CR LF
// line ends that holds only "\r\n" is as blank as one holding only "\n".
bool is_blank(const char *line) { return line[std::strspn(line, " \t\r\n")] == '\0'; }

bool is_skipped(const char *line) { return line[0] == '#' || is_blank(line); }

// The key the line carries; the line then holds only its value.
bool entry_key(char *line, ConfigKey &key) {
    for (const EntryKey &candidate : kEntryKeys) {
        if (velm_is_string_format_correct(line, candidate.text) != 0) {
            key = candidate.key;
            return true;
        }
    }
    return false;
}

// Prints the error line as well as giving the code; in an audit read calls it for the line alone.
velm_status no_group(const char *conf_file, std::int64_t line) {
    error_line("Can't find SLOT_NAME! %s line: %" PRId64 "\n", conf_file, line);
    return VELM_ERR_CONF_FILE_FORMAT;
}

}  // namespace

// Drops the results of an earlier read first, so one object can serve several opens. An early
// error return leaves no lines and no recorded ending, so a visit then does nothing.
velm_status PlatformConfig::read(const char *conf_file) {
    lines_.clear();
    unreached_.clear();
    ending_ = Ending::end_of_file;
    if (conf_file == nullptr) {
        error_line("Error: *conf_file is NULL pointer.\n");
        return VELM_ERR_PARAM_NULL_POINTER;
    }
    file_ = conf_file;
    // A file the user named: opened as given, not below the system root.
    sys::File file(conf_file, "r");
    if (!file) {
        // Takes errno before the error line is printed, since printing may change it.
        sys::note_file_failure(conf_file, errno);
        error_line("Error: Open file %s failed.\n", conf_file);
        return VELM_ERR_OPEN_FILE;
    }
    text::LineReader reader(file.get());
    // Records where and why the reading stopped but returns VELM_OK; visit turns the record into
    // the error.
    auto end_at = [&](Ending ending, const char *text = "") {
        ending_ = ending;
        ending_line_ = reader.line_number();
        ending_text_ = text;
        return VELM_OK;
    };
    // An audit reads on past each fault; true when it does.
    auto left_out = [&](audit::LeftOut what) {
        return config_fault(ConfigPlace{conf_file, reader.line_number()}, what) == VELM_OK;
    };

    // Skips leading comments and blank lines. The line that ends the loop stays in the reader for
    // the group loop below, and have_line is false when the file held nothing else.
    bool have_line = false;
    while ((have_line = reader.next())) {
        char *line = reader.line();
        str_eliminate_header_space(line);
        str_eliminate_end_space(line);
        if (!is_skipped(line)) break;
    }
    if (!have_line) {
        if (audit::input_findings() == nullptr) return end_at(Ending::no_group);
        no_group(conf_file, reader.line_number());
        left_out(audit::LeftOut::file);
        return VELM_OK;
    }

    // What the entries read belong to: only an audit reads on with no
    // group yet, or in a group it leaves out.
    enum class In { no_group, group, left_out_group } in = In::no_group;
    // Here the reader holds a line that must start a group.
    for (;;) {
        // Reached with the first line or with the line that ended the previous group's entries, so
        // that line is tested as a group start without reading another.
        char *line = reader.line();
        if (velm_is_string_format_correct(line, kGroupKey) == 0) {
            if (audit::input_findings() == nullptr) return end_at(Ending::no_group);
            no_group(conf_file, reader.line_number());
            left_out(audit::LeftOut::line);  // the group before it goes on
        } else if (std::strlen(line) >= static_cast<size_t>(kNameSize)) {
            // The key is off the line by now, so the length is the name's own: 255 characters
            // pass, 256 don't.
            if (audit::input_findings() == nullptr) return end_at(Ending::name_too_long, line);
            name_fits(line, ConfigPlace{conf_file, reader.line_number()});
            left_out(audit::LeftOut::group);
            in = In::left_out_group;
        } else {
            debug_line("%s\n", line);
            lines_.push_back({true, ConfigKey{}, reader.line_number(), line});
            in = In::group;
        }

        for (;;) {
            if (!reader.next()) return VELM_OK;
            line = reader.line();
            str_eliminate_header_space(line);
            if (is_skipped(line)) continue;
            ConfigKey key{};
            if (!entry_key(line, key)) break;  // ends the group
            // Entries of a left-out group match neither branch and are dropped without a report of
            // their own.
            if (in == In::group) {
                lines_.push_back({false, key, reader.line_number(), line});
            } else if (in == In::no_group) {
                no_group(conf_file, reader.line_number());
                left_out(audit::LeftOut::line);
            }
        }
    }
}

velm_status PlatformConfig::visit(ConfigVisitor &visitor) const {
    bool in_left_out_group = false;
    for (const Line &line : lines_) {
        // The mark is set on the group line alone; its entries are skipped because this flag holds
        // until the next group line.
        if (line.group) in_left_out_group = line.left_out;
        if (in_left_out_group) continue;
        ConfigPlace at{file_.c_str(), line.number};
        velm_status rc = VELM_OK;
        if (line.group) {
            rc = visitor.group(line.text.c_str(), at);
        } else {
            // Each pass gets the value as the file holds it.
            std::string value = line.text;
            rc = visitor.entry(line.key, value.data(), at);
        }
        if (rc != VELM_OK) return rc;
    }
    switch (ending_) {
    case Ending::end_of_file:
        break;
    case Ending::no_group:
        return no_group(file_.c_str(), ending_line_);
    case Ending::name_too_long:
        name_fits(ending_text_, ConfigPlace{file_.c_str(), ending_line_});
        return VELM_ERR_CONF_FILE_FORMAT;
    }
    return VELM_OK;
}

void PlatformConfig::leave_out_group(std::int64_t line) {
    // The binary search relies on lines_ being in ascending line number, which read ensures by
    // appending as it goes. A number that belongs to an entry or to no held line changes nothing.
    auto at = std::lower_bound(lines_.begin(), lines_.end(), line,
                               [](const Line &held, std::int64_t number) { return held.number < number; });
    if (at != lines_.end() && at->number == line && at->group) at->left_out = true;
}

velm_status read_platform_config(const char *conf_file, ConfigVisitor &visitor) {
    PlatformConfig config;
    velm_status rc = config.read(conf_file);
    return rc != VELM_OK ? rc : config.visit(visitor);
}

int split_fields(std::string_view value, std::string_view separators, std::string_view *fields, int max_fields) {
    int count = 0;
    size_t at = 0;
    while (count < max_fields) {
        // Skipping separators first is what drops empty fields: "/0//LAN1/" split at "/" gives "0"
        // and "LAN1". The views point into the text of value, which must outlive them.
        at = value.find_first_not_of(separators, at);
        if (at == std::string_view::npos) break;
        size_t end = value.find_first_of(separators, at);
        if (end == std::string_view::npos) end = value.size();
        fields[count++] = value.substr(at, end - at);
        at = end;
    }
    return count;
}

// Only the first character counts: "3" gives 3, "12" gives 1. An empty field gives -1.
int function_digit(std::string_view field) { return field.empty() ? -1 : field[0] - '0'; }

bool name_fits(std::string_view name, const ConfigPlace &at) {
    if (name.size() < static_cast<size_t>(kNameSize)) return true;
    error_line("Name longer than %d characters! %s line: %" PRId64 "\n", kNameSize - 1, at.file, at.line);
    return false;
}

velm_status config_fault(const ConfigPlace &at, audit::LeftOut left_out, std::string_view message) {
    // An empty message stands for the last error line printed, so a caller that passes none must
    // print its error before calling. A null result yields the error code, which ends the pass.
    if (audit::input_error(at.file, at.line, message.empty() ? last_error_line() : message, left_out) != nullptr) {
        return VELM_OK;
    }
    return VELM_ERR_CONF_FILE_FORMAT;
}

void trace_split(const char *value) {
    debug_line("%s\n", value);
    debug_line("Splitting string \"%s\" into tokens:\n", value);
}

void trace_fields(const std::string_view *fields, int count) {
    for (int i = 0; i < count; ++i) debug_line("%s\n", fields[i]);
}

}  // namespace velm::platform
