#pragma once

// The grammar of the platform configuration file (-config), read by both of
// its passes: the slot pass before the port scan and the port pass after it.
//
//     # comment
//     SLOT_NAME="Slot 1"                      starts a group for a slot
//     PCIe_SW_DEV/RXM_SLOT="1-4/RXM 1"       entries of the group ...
//     CHANGE_NAME="LAN module"
//     FUNCTION/NAME/FEATURE="0/LAN1/POE"
//     FUNCTION/NAME/BUS_ORDER="0/LAN3/H"
//
// The first line that is neither blank nor a comment must start a group; the
// first line of a group that is no entry must start the next one. The file
// is read and parsed once per open (PlatformConfig); each pass is then handed
// every group start and every entry, in file order, and differs from the
// other only in what it does with them.
//
// While an audit opens the library (a list of faults is given), no fault of
// the file stops the reading: each faulty line is reported and left out, so
// that a line breaking the grammar inside a group leaves the group going on,
// and an entry before the first group is reported on its own. A SLOT_NAME
// too long, or naming no slot, leaves out its group with every entry of it.

#include <cinttypes>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libvelm.h"
#include "tables/findings.h"

namespace velm::platform {

enum class ConfigKey {
    kSwitchSlots,  // PCIe_SW_DEV/RXM_SLOT="first-last/name"
    kChangeName,   // CHANGE_NAME="new slot name"
    kFeature,      // FUNCTION/NAME/FEATURE="function/panel name/feature[/1PPS]"
    kBusOrder,     // FUNCTION/NAME/BUS_ORDER="function/panel name/H|L"
};

// Where an entry stands, for messages.
struct ConfigPlace {
    const char *file;
    std::int64_t line;  // printed with PRId64
    audit::Findings *faults = nullptr;  // while an audit opens the library: where the faults go
};

class ConfigVisitor {
public:
    virtual ~ConfigVisitor() = default;
    // A SLOT_NAME line; the name holds at most 255 characters. The text
    // lives only as long as the call: keep a copy.
    virtual velm_status group(const char *slot_name, const ConfigPlace &at) = 0;
    // An entry of the current group; `value` is the text between the quotes
    // and may be changed. A non-zero result ends the reading with it.
    virtual velm_status entry(ConfigKey key, char *value, const ConfigPlace &at) = 0;
};

// A FUNCTION/NAME entry that the port pass found no port for.
struct UnreachedEntry {
    std::int64_t line;
    ConfigKey key;            // kFeature or kBusOrder
    std::string value;        // as the file holds it
    std::string slot_name;    // its group's
    int function;             // the entry's function digit
    int bus_order;            // of a kBusOrder entry, 0 or 1 (H); else -1
    bool slot_has_ports;      // any port sits in the group's slot
    bool function_has_ports;  // a port of the slot has that function (then on the other bus)
};

// The groups and entries of one configuration file, and how its reading
// ended. A grammar error does not fail the reading: it is where every pass
// stops, after the groups and entries before it.
class PlatformConfig {
public:
    // Reads and parses `conf_file` (opened as given). Returns 0,
    // VELM_ERR_OPEN_FILE or VELM_ERR_PARAM_NULL_POINTER, with its error line.
    // With `faults` (an audit), every fault of the reading goes there.
    velm_status read(const char *conf_file, audit::Findings *faults);

    // Hands the groups and entries to `visitor` in file order, then reports
    // the grammar error the reading ended at, if any. Returns 0,
    // VELM_ERR_CONF_FILE_FORMAT or the first non-zero result of the visitor.
    // With `faults` (an audit), the visitor's faults go there (ConfigPlace).
    velm_status visit(ConfigVisitor &visitor, audit::Findings *faults) const;

    // Leaves the group whose SLOT_NAME stands on `line` out of every later
    // visit, with its entries.
    void leave_out_group(std::int64_t line);

    // The entries the port pass found no port for, in file order.
    void note_unreached(UnreachedEntry entry) { unreached_.push_back(std::move(entry)); }
    const std::vector<UnreachedEntry> &unreached() const { return unreached_; }

    const std::string &file() const { return file_; }

private:
    struct Line {
        bool group;     // a SLOT_NAME line, else an entry
        ConfigKey key;  // of an entry
        std::int64_t number;
        std::string text;       // the slot name or the entry's value
        bool left_out = false;  // of a group: not visited, nor its entries
    };
    enum class Ending { end_of_file, no_group, name_too_long };

    std::string file_;
    std::vector<Line> lines_;
    Ending ending_ = Ending::end_of_file;
    std::int64_t ending_line_ = 0;
    std::string ending_text_;  // the name that was too long
    std::vector<UnreachedEntry> unreached_;
};

// Reads `conf_file` and visits it: PlatformConfig's read, then its visit,
// stopping at the first fault.
velm_status read_platform_config(const char *conf_file, ConfigVisitor &visitor);

// Splits `value` at runs of any of `separators`; separators at either end
// make no empty field. Stores at most `max_fields` fields (the rest are not
// taken) and returns how many it stored.
int split_fields(std::string_view value, std::string_view separators, std::string_view *fields, int max_fields);

// The function number of an entry: the first character of the field, as a
// decimal digit.
int function_digit(std::string_view field);

// Names are stored in 256-byte buffers. A longer one is refused with an
// error line naming the place, which is returned; "" when `name` fits.
std::string name_too_long(std::string_view name, const ConfigPlace &at);

// A fault at `at`, `message` the error line printed about it. While an
// audit opens the library it is reported and what `left_out` says is left
// out: the result is 0 and the pass goes on. Otherwise the result is
// VELM_ERR_CONF_FILE_FORMAT, which ends the reading.
velm_status config_fault(const ConfigPlace &at, std::string_view message,
                         audit::LeftOut left_out = audit::LeftOut::line);

// Debug traces of an entry being split: its value and the splitting line,
// then each field on a line of its own.
void trace_split(const char *value);
void trace_fields(const std::string_view *fields, int count);

}  // namespace velm::platform
