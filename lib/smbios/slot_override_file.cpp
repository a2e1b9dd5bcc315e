#include "smbios/slot_override_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/file_failure.h"
#include "sys/handles.h"
#include "sys/input_paths.h"
#include "tables/findings.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/key_line.h"
#include "text/line_reader.h"
#include "text/messages.h"
#include "text/trim.h"

namespace {

using velm::debug_line;
using velm::error_line;

// One record's three values, as written in the file.
struct Record {
    char type[kNameSize];
    char name[kNameSize];
    char location[kNameSize];
};

struct Location {
    uint8_t bus, dev, fun;
};

// Splits "bb:dd.f" at runs of ':' and '.'; false with fewer than three parts.
// Each part reads as hexadecimal like strtoul does, keeping the low 8 bits.
bool parse_location(const char *text, Location &out) {
    uint8_t parts[3] = {};
    int found = 0;
    const char *p = text;
    while (*p != '\0' && found < 3) {
        while (*p == ':' || *p == '.') ++p;
        if (*p == '\0') break;
        size_t length = std::strcspn(p, ":.");
        char part[kNameSize];
        velm::text::copy_text(part, std::string_view(p, length));
        parts[found++] = static_cast<uint8_t>(std::strtoul(part, nullptr, 16) & 0xFF);
        p += length;
    }
    if (found < 3) return false;
    out = {parts[0], parts[1], parts[2]};
    return true;
}

void store_slot(std::vector<smbios_slot_entry> &slots, uint8_t type, const char *name, const Location &at) {
    smbios_slot_entry &slot = slots.emplace_back();
    slot.bus = at.bus;
    slot.dev = at.dev;
    slot.fun = at.fun;
    slot.type = type;
    velm::text::copy_text(slot.slot_name, name);
    velm::text::copy_text(slot.source_slot_name, name);
}

// While an audit opens the library: reports the fault, `said` the error line
// printed about it, and true; the reader leaves out what `what` says.
bool left_out(velm::audit::Findings *faults, std::string_view said, const char *path, std::int64_t line,
              velm::audit::LeftOut what) {
    return velm::audit::input_error(faults, path, line, said, what) != nullptr;
}

// Checks a complete record and stores it; 0 or VELM_ERR_CONF_FILE_FORMAT.
// An audit is told every fault of the record, which is then left out.
velm_status finish_record(std::vector<smbios_slot_entry> &slots, const Record &record, const char *path,
                          std::int64_t line, velm::audit::Findings *faults) {
    constexpr velm::audit::LeftOut kRecord = velm::audit::LeftOut::record;
    bool usable = true;
    uint8_t type = 0;
    if (std::strcmp(record.type, "9") == 0) {
        type = kSmbiosSystemSlot;
    } else if (std::strcmp(record.type, "41") == 0) {
        type = kSmbiosOnboardDevice;
    } else {
        std::string said = error_line("Wrong TYPE number %s! %s line: %" PRId64 "\n", record.type, path, line);
        if (!left_out(faults, said, path, line, kRecord)) return VELM_ERR_CONF_FILE_FORMAT;
        usable = false;
    }
    if (record.name[0] == '\0') {
        std::string said = error_line("Empty NAME! %s line: %" PRId64 "\n", path, line);
        if (!left_out(faults, said, path, line, kRecord)) return VELM_ERR_CONF_FILE_FORMAT;
        usable = false;
    }
    Location at{};
    if (!parse_location(record.location, at)) {
        std::string said = error_line("Wrong BUS:DEV.FUN! %s line: %" PRId64 "\n", path, line);
        if (!left_out(faults, said, path, line, kRecord)) return VELM_ERR_CONF_FILE_FORMAT;
        usable = false;
    }
    if (!usable) return VELM_OK;
    debug_line("TYPE: %d\n", type);
    debug_line("NAME: %s\n", record.name);
    debug_line("BUS:DEV.FUN: %x %x %x\n", at.bus, at.dev, at.fun);
    store_slot(slots, type, record.name, at);
    return VELM_OK;
}

// The reader's place in the file: which of a record's three key lines comes
// next, and whether an audit is leaving out the rest of a faulty record.
class RecordReader {
public:
    RecordReader(const char *path, std::vector<smbios_slot_entry> &slots, velm::audit::Findings *faults)
        : path_(path), slots_(slots), faults_(faults) {}

    // One trimmed line, neither blank nor a comment; 0 or VELM_ERR_CONF_FILE_FORMAT.
    velm_status take(char *line, std::int64_t number);
    // After the last line (numbered `number`): a file without a TYPE line, or
    // a record left unfinished; 0 or VELM_ERR_CONF_FILE_FORMAT.
    velm_status finish(std::int64_t number) const;

private:
    static constexpr const char *kKeys[3] = {"TYPE=\"", "NAME=\"", "BUS:DEV.FUN=\""};
    static constexpr const char *kKeyNames[3] = {"TYPE", "NAME", "BUS:DEV.FUN"};
    static constexpr velm::audit::LeftOut kRecord = velm::audit::LeftOut::record;

    // Line `number` does not hold the key line expected next.
    velm_status missing_key(char *line, std::int64_t number);

    const char *path_;
    std::vector<smbios_slot_entry> &slots_;
    velm::audit::Findings *faults_;
    Record record_{};
    int lines_in_record_ = 0;
    bool any_type_ = false;
    // An audit leaves out a record with a faulty line, up to the next TYPE line.
    bool any_fault_ = false;
    bool skipping_ = false;
};

velm_status RecordReader::missing_key(char *line, std::int64_t number) {
    std::string said = error_line("Can't find %s! %s line: %" PRId64 "\n", kKeyNames[lines_in_record_], path_, number);
    if (!left_out(faults_, said, path_, number, kRecord)) return VELM_ERR_CONF_FILE_FORMAT;
    any_fault_ = true;
    // The line itself may begin the next record.
    skipping_ = lines_in_record_ == 0 || velm_is_string_format_correct(line, kKeys[0]) == 0;
    lines_in_record_ = 0;
    return VELM_OK;
}

velm_status RecordReader::take(char *line, std::int64_t number) {
    if (skipping_) {
        if (velm_is_string_format_correct(line, kKeys[0]) == 0) return VELM_OK;
        skipping_ = false;
    } else if (velm_is_string_format_correct(line, kKeys[lines_in_record_]) == 0) {
        if (missing_key(line, number) != VELM_OK) return VELM_ERR_CONF_FILE_FORMAT;
        if (skipping_) return VELM_OK;
    }
    // A name is stored in 255 characters; a longer value is refused, not cut.
    if (std::strlen(line) >= kNameSize) {
        std::string said =
            error_line("Value longer than %d characters! %s line: %" PRId64 "\n", kNameSize - 1, path_, number);
        if (!left_out(faults_, said, path_, number, kRecord)) return VELM_ERR_CONF_FILE_FORMAT;
        any_fault_ = true;
        skipping_ = true;
        lines_in_record_ = 0;
        return VELM_OK;
    }
    char *values[3] = {record_.type, record_.name, record_.location};
    velm::text::copy_text(values[lines_in_record_], kNameSize, line);
    debug_line("%s\n", line);
    if (lines_in_record_ == 0) any_type_ = true;
    if (++lines_in_record_ < 3) return VELM_OK;
    lines_in_record_ = 0;
    return finish_record(slots_, record_, path_, number, faults_);
}

velm_status RecordReader::finish(std::int64_t number) const {
    if (!any_type_) {
        // A file whose every record was left out already said why.
        if (any_fault_) return VELM_OK;
        std::string said = error_line("Can't find %s! %s line: %" PRId64 "\n", kKeyNames[0], path_, number);
        return left_out(faults_, said, path_, number, velm::audit::LeftOut::file) ? VELM_OK : VELM_ERR_CONF_FILE_FORMAT;
    }
    if (lines_in_record_ != 0) {
        std::string said =
            error_line("Can't find %s! %s line: %" PRId64 "\n", kKeyNames[lines_in_record_], path_, number);
        return left_out(faults_, said, path_, number, kRecord) ? VELM_OK : VELM_ERR_CONF_FILE_FORMAT;
    }
    debug_line("smbios cfg file read OK!\n");
    return VELM_OK;
}

}  // namespace

velm_status read_slot_override_file(const char *conf_file, std::vector<smbios_slot_entry> &slots,
                             velm::audit::Findings *faults) {
    slots.clear();
    if (conf_file == nullptr) {
        error_line("Error: *conf_file is NULL pointer.\n");
        return VELM_ERR_PARAM_NULL_POINTER;
    }
    // A file the user named: opened as given, not below the system root.
    velm::sys::File file(velm::sys::input_file(conf_file), "r");
    if (!file) {
        velm::sys::note_file_failure(conf_file, errno);
        // An audit goes on without the file; this is its finding.
        velm::audit::input_error(faults, conf_file, 0, error_line("Error: Open file %s failed.\n", conf_file),
                                 velm::audit::LeftOut::file);
        return VELM_ERR_OPEN_FILE;
    }

    RecordReader records(conf_file, slots, faults);
    velm::text::LineReader reader(file.get());
    while (reader.next()) {
        char *line = reader.line();
        str_eliminate_header_space(line);
        str_eliminate_end_space(line);
        if (line[0] == '\0' || line[0] == '#') continue;

        velm_status result = records.take(line, reader.line_number());
        if (result != VELM_OK) return result;
    }
    return records.finish(reader.line_number());
}
