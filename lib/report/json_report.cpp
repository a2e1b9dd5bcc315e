// velm -json: what the port report, the virtual interfaces and -sysinfo
// show, as one JSON document for scripts. Values are typed: numbers as
// numbers, what the terminal shows as "N/A" (or leaves blank) as null, the
// marks as booleans. The document is written as it is made, through a
// buffer, with keys in the documented order and two spaces of indent.

#include <rapidjson/prettywriter.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit.h"
#include "audit/evidence.h"
#include "discovery/link_state.h"
#include "discovery/virtual_ports.h"
#include "lifecycle/lifecycle.h"
#include "modules/default_panel_names.h"
#include "naming/port_place.h"
#include "report/json_report.h"
#include "report/json_string.h"
#include "report/system_info.h"
#include "smbios/slot_record.h"
#include "tables/machine.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"
#include "text/field_text.h"

namespace {

// The document's shape. Within a version members are only ever added;
// renaming, removing or retyping one, or changing what it means, takes the
// next version.
constexpr uint32_t kSchemaVersion = 1;

// A stream through a buffer, for the writer; remembers a failed write.
class OutputStream {
public:
    using Ch = char;

    explicit OutputStream(FILE *out) : out_(out) {}

    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }

    void Flush() {
        if (used_ != 0 && std::fwrite(buffer_, 1, used_, out_) != used_) failed_ = true;
        used_ = 0;
    }

    bool failed() const { return failed_; }

private:
    FILE *out_;
    char buffer_[16384];
    size_t used_ = 0;
    bool failed_ = false;
};

class Document {
public:
    explicit Document(OutputStream &out) : writer_(out) { writer_.SetIndent(' ', 2); }

    void begin_object() { writer_.StartObject(); }
    void end_object() { writer_.EndObject(); }
    void begin_array() { writer_.StartArray(); }
    void end_array() { writer_.EndArray(); }
    void key(const char *name) { writer_.Key(name); }

    void null() { writer_.Null(); }
    void boolean(bool value) { writer_.Bool(value); }
    void number(uint32_t value) { writer_.Uint(value); }
    // Names may hold any byte. The writer's own strings would escape
    // control bytes in upper-case hex and let what is not UTF-8 through;
    // the document has always had lower-case \u00xx and U+FFFD for those.
    void text(std::string_view value) {
        literal_.clear();
        velm::report::append_json_string(literal_, value);
        writer_.RawValue(literal_.data(), literal_.size(), rapidjson::kStringType);
    }

    // A text field of the tables.
    void field(const std::string &value) { text(value); }
    // An empty text is an absent value.
    void field_or_null(const std::string &value) {
        if (value.empty()) {
            null();
        } else {
            field(value);
        }
    }

    // Members: a key and its value.
    void member(const char *name, bool value) {
        key(name);
        boolean(value);
    }
    void member(const char *name, uint32_t value) {
        key(name);
        number(value);
    }
    void text_member(const char *name, std::string_view value) {
        key(name);
        text(value);
    }
    void number_or_null(const char *name, bool present, uint32_t value) {
        key(name);
        if (present) {
            number(value);
        } else {
            null();
        }
    }
    void text_or_null(const char *name, bool present, std::string_view value) {
        key(name);
        if (present) {
            text(value);
        } else {
            null();
        }
    }
    void field(const char *name, const std::string &value) {
        key(name);
        field(value);
    }
    void field_or_null(const char *name, const std::string &value) {
        key(name);
        field_or_null(value);
    }

private:
    rapidjson::PrettyWriter<OutputStream> writer_;
    std::string literal_;
};

struct VirtualInterface {
    std::string eth_name;
    std::string mac_address;
};

void version(Document &doc, const char *name, uint8_t major, uint8_t minor) {
    doc.key(name);
    doc.begin_object();
    doc.member("major", uint32_t{major});
    doc.member("minor", uint32_t{minor});
    doc.end_object();
}

void ids(Document &doc, const char *first_key, uint32_t first, const char *second_key, uint32_t second) {
    bool read = ids_read(first, second);
    doc.number_or_null(first_key, read, first);
    doc.number_or_null(second_key, read, second);
}

void link(Document &doc, const velm::discovery::LinkState &state) {
    doc.key("link");
    doc.begin_object();
    doc.text_or_null("operstate", state.operstate.has_value(), state.operstate.value_or(""));
    doc.key("carrier");
    if (state.carrier) {
        doc.boolean(*state.carrier);
    } else {
        doc.null();
    }
    doc.number_or_null("speed_mbps", state.speed_mbps.has_value(), state.speed_mbps.value_or(0));
    doc.text_or_null("duplex", state.duplex.has_value(), state.duplex.value_or(""));
    doc.end_object();
}

void port_object(Document &doc, eth_device_entry &port) {
    doc.begin_object();
    doc.field("eth_name", port.eth_name);

    bool located = has_pci_location(port);
    char address[16];
    velm::text::format_text(address, sizeof address, "%.2x:%.2x.%.1x", port.bus, port.dev, port.fun);
    doc.text_or_null("pci_address", located, address);
    doc.number_or_null("bus", located, port.bus);
    doc.number_or_null("device", located, port.dev);
    doc.number_or_null("function", located, port.fun);
    // Where the port sits as sysfs and udev name it.
    velm::naming::PortPlace place = velm::naming::port_place(port);
    std::string slot_name = velm::naming::port_pci_slot_name(place);
    doc.text_or_null("pci_slot_name", !slot_name.empty(), slot_name);
    std::string id_path = velm::naming::id_path(place);
    doc.text_or_null("id_path", !id_path.empty(), id_path);
    bool usb = port.is_usb;
    doc.member("usb", usb);
    ids(doc, "vendor_id", port.vendor_id, "device_id", port.device_id);
    ids(doc, "subsystem_vendor_id", port.subsystem_vendor_id, "subsystem_device_id", port.subsystem_device_id);
    doc.field_or_null("mac_address", port.mac_address);

    // A USB adapter sits in no slot; the "N/A" it stores as slot and panel
    // name is the terminal's text for that.
    SlotShown slot = usb ? SlotShown::none : shown_slot(port);
    bool typed = port.smbios_type == kSmbiosSystemSlot || port.smbios_type == kSmbiosOnboardDevice;
    doc.text_or_null("slot_name", slot == SlotShown::named,
                     velm::text::field_view(port.slot_name));
    doc.number_or_null("slot_type", slot == SlotShown::named && typed, port.smbios_type);
    doc.member("no_slot", slot == SlotShown::unmatched);

    std::string_view panel = velm::text::field_view(port.panel_name);
    bool panel_shown = !usb && panel_name_shown(port);
    bool default_name = panel_shown && panel.ends_with(kDefaultPanelMark);
    if (default_name) panel.remove_suffix(std::strlen(kDefaultPanelMark));
    doc.text_or_null("panel_name", panel_shown, panel);
    doc.member("default_panel_name", default_name);

    // Read and cleared as a report row does, so the mark shows once per open library.
    bool mismatch = take_feature_mismatch(port);
    doc.text_member("feature", port_feature_word(port));
    doc.member("feature_code", uint32_t{port.feature});
    doc.member("feature_mismatch", mismatch);
    bool bypass = is_bypass_feature(port.feature);
    doc.number_or_null("seg", bypass && port.seg != kNoSegment, port.seg);
    doc.member("no_segment", bypass && port.seg == kNoSegment);
    doc.field_or_null("model", port.model);
    link(doc, velm::discovery::read_link_state(port));
    // An SR-IOV virtual function: its physical function's PCI slot name, and its index there.
    bool vf = is_virtual_function(port);
    doc.text_or_null("physfn", vf, velm::text::field_view(port.physfn));
    doc.number_or_null("vf_index", vf, port.vf_index);
    doc.end_object();
}

void virtual_interfaces(Document &doc, const std::vector<VirtualInterface> &interfaces) {
    // Empty with -novlan, which does not list them.
    doc.key("virtual_interfaces");
    doc.begin_array();
    for (const VirtualInterface &interface : interfaces) {
        doc.begin_object();
        doc.text_member("eth_name", interface.eth_name);
        doc.text_or_null("mac_address", !interface.mac_address.empty(), interface.mac_address);
        doc.end_object();
    }
    doc.end_array();
}

void system_info(Document &doc, const velm::Machine &machine) {
    const system_environment_info &info = machine.info;
    doc.key("system_info");
    doc.begin_object();
    doc.member("onboard_count", info.onboard_number);
    doc.member("slot_count", info.slot_number);
    doc.key("onboard");
    doc.begin_array();
    for (const eth_device_entry &port : machine.ports) {
        if (!is_listed_onboard_port(port)) continue;
        doc.begin_object();
        doc.field("slot_name", port.slot_name);
        doc.field("eth_name", port.eth_name);
        doc.field_or_null("model", port.model);
        doc.end_object();
    }
    doc.end_array();
    doc.key("slots");
    doc.begin_array();
    for (const smbios_slot_entry &record : machine.slots) {
        if (!is_listed_system_slot(record)) continue;
        doc.begin_object();
        doc.field("slot_name", record.slot_name);
        doc.field_or_null("module_model", record.module_model);
        doc.end_object();
    }
    doc.end_array();
    doc.end_object();
}

// What velm -check would list for the open library: each finding with the
// slot record and the ports it concerns. Texts from outside are the
// document's strings; the message and advice are -check's, escapes and all.
void findings(Document &doc, const velm::Machine &machine, const velm::audit::Findings &found) {
    doc.key("findings");
    doc.begin_array();
    for (const velm::audit::Finding &finding : found.list()) {
        doc.begin_object();
        doc.text_member("severity", velm::audit::severity_word(finding.severity));
        doc.text_member("kind", finding.kind);
        doc.key("record");
        if (finding.slot >= 0 && static_cast<size_t>(finding.slot) < machine.slots.size()) {
            const smbios_slot_entry &slot = machine.slots[static_cast<size_t>(finding.slot)];
            velm::audit::SlotSource source = velm::audit::slot_source(slot);
            bool smbios = source == velm::audit::SlotSource::smbios;
            doc.begin_object();
            doc.member("type", uint32_t{slot.type});
            doc.text_member("source", smbios ? "smbios"
                                      : source == velm::audit::SlotSource::override_file ? "override_file"
                                                                                         : "configuration");
            doc.number_or_null("handle", smbios, smbios ? velm::smbios::record_handle(slot) : 0);
            doc.text_member("designation", velm::audit::held_designation(slot));
            std::string address = velm::audit::slot_address(slot);
            doc.text_or_null("address", !address.empty(), address);
            doc.end_object();
        } else {
            doc.null();
        }
        doc.key("ports");
        doc.begin_array();
        for (int32_t port : finding.ports) {
            if (port >= 0 && static_cast<size_t>(port) < machine.ports.size()) {
                doc.field(machine.ports[static_cast<size_t>(port)].eth_name);
            }
        }
        doc.end_array();
        doc.text_or_null("file", !finding.file.empty(), finding.file);
        doc.number_or_null("line", finding.line > 0, static_cast<uint32_t>(finding.line));
        doc.text_member("message", finding.message);
        doc.text_member("advice", finding.advice);
        doc.end_object();
    }
    doc.end_array();
}

}  // namespace

extern "C" velm_status velm_print_json_report(uint8_t command_major, uint8_t command_minor) {
    return velm::report::write_json_report(stdout, command_major, command_minor);
}

velm_status velm::report::write_json_report(FILE *stream, uint8_t command_major, uint8_t command_minor) {
    velm_status rc = require_open();
    if (rc != VELM_OK) return rc;
    // The port objects clear the feature mismatch marks they show.
    velm::Machine &machine = velm::current_machine_to_change();
    debug_slot_table(machine);

    uint8_t library_major = 0;
    uint8_t library_minor = 0;
    velm_get_lib_version(&library_major, &library_minor);
    // Listed before the document starts: the listing's own trace lines, which
    // a caller may see on standard output, never land inside it.
    std::vector<VirtualInterface> interfaces;
    if (!machine.options.novlan) {
        for_each_virtual_interface(machine, nullptr, [&interfaces](const char *eth_name, const char *mac_address) {
            interfaces.push_back({eth_name, mac_address});
        });
    }
    // Before the ports are written, which clears the mismatch marks.
    velm::audit::Findings found;
    velm::audit::audit_tables(machine, found);

    OutputStream out(stream);
    {
        Document doc(out);
        doc.begin_object();
        doc.member("schema_version", kSchemaVersion);
        doc.key("version");
        doc.begin_object();
        version(doc, "libvelm", library_major, library_minor);
        version(doc, "velm", command_major, command_minor);
        doc.end_object();
        doc.key("ports");
        doc.begin_array();
        for (eth_device_entry &port : machine.ports) port_object(doc, port);
        doc.end_array();
        virtual_interfaces(doc, interfaces);
        system_info(doc, machine);
        findings(doc, machine, found);
        doc.end_object();
    }
    out.Put('\n');
    out.Flush();
    // A script reads this: a document cut short must not pass for success.
    bool written = !out.failed();
    if (std::fflush(stream) != 0) written = false;
    return written ? VELM_OK : VELM_ERR_CLOSE_FILE;
}
