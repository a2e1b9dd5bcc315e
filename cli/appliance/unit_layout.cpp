/*
 * Turns a velm JSON document into the port and slot lists that -verify compares, and produces such
 * a document for the machine at hand. read_unit_layout parses the text and checks its
 * schema_version, then layout() walks "ports" and "system_info.slots" through small typed
 * accessors. An accessor that meets a wrong type or a missing key throws a Misfit naming the
 * place, which read_unit_layout catches and turns into its error text, so the first misfit ends
 * the reading. this_unit_document needs the library open, whereas the reading half works on text
 * alone.
 */
#include "cli/appliance/unit_layout.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdio>
#include <cstdlib>

#include "cli/velm.h"
#include "report/json_report.h"

namespace velm::appliance {

namespace {

using Value = rapidjson::Value;

// A document that does not fit: what is wrong, for the refusal message.
struct Misfit {
    // Starts with the path of the value, as in "ports[2].usb is not true or false".
    std::string what;
};

// A key has to be present even where its value may be null, so a missing key and a null one are
// told apart. The reference returned points into the parsed document and lives no longer than it.
const Value &member(const Value &object, const char *name, const std::string &where) {
    if (!object.IsObject()) throw Misfit{where + " is not an object"};
    auto found = object.FindMember(name);
    if (found == object.MemberEnd()) throw Misfit{where + " has no \"" + name + "\""};
    return found->value;
}

std::string text(const Value &value, const std::string &where) {
    if (!value.IsString()) throw Misfit{where + " is not a string"};
    // The length is passed along so that a string with an embedded zero byte is kept whole.
    return std::string(value.GetString(), value.GetStringLength());
}

std::optional<std::string> text_or_null(const Value &value, const std::string &where) {
    if (value.IsNull()) return std::nullopt;
    if (!value.IsString()) throw Misfit{where + " is neither a string nor null"};
    return std::string(value.GetString(), value.GetStringLength());
}

const Value &array(const Value &value, const std::string &where) {
    if (!value.IsArray()) throw Misfit{where + " is not a list"};
    return value;
}

LayoutPort port(const Value &object, const std::string &where) {
    LayoutPort p;
    p.eth_name = text(member(object, "eth_name", where), where + ".eth_name");
    p.pci_address = text_or_null(member(object, "pci_address", where), where + ".pci_address");
    p.slot_name = text_or_null(member(object, "slot_name", where), where + ".slot_name");
    p.panel_name = text_or_null(member(object, "panel_name", where), where + ".panel_name");
    p.feature = text(member(object, "feature", where), where + ".feature");
    const Value &seg = member(object, "seg", where);
    // IsUint accepts whole numbers from 0 to 4294967295, so -1 and 1.5 are refused below. Null
    // passes and leaves p.seg without a value, which is distinct from segment 0.
    if (seg.IsUint()) {
        p.seg = seg.GetUint();
    } else if (!seg.IsNull()) {
        throw Misfit{where + ".seg is neither a number nor null"};
    }
    p.model = text_or_null(member(object, "model", where), where + ".model");
    const Value &usb = member(object, "usb", where);
    if (!usb.IsBool()) throw Misfit{where + ".usb is not true or false"};
    p.usb = usb.GetBool();
    return p;
}

UnitLayout layout(const Value &doc) {
    UnitLayout result;
    const Value &ports = array(member(doc, "ports", "the document"), "ports");
    for (rapidjson::SizeType i = 0; i < ports.Size(); ++i) {
        result.ports.push_back(port(ports[i], "ports[" + std::to_string(i) + "]"));
    }
    const Value &info = member(doc, "system_info", "the document");
    const Value &slots = array(member(info, "slots", "system_info"), "system_info.slots");
    for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
        std::string where = "system_info.slots[" + std::to_string(i) + "]";
        result.slots.push_back({text(member(slots[i], "slot_name", where), where + ".slot_name"),
                                text_or_null(member(slots[i], "module_model", where), where + ".module_model")});
    }
    return result;
}

}  // namespace

LayoutRead read_unit_layout(std::string_view source) {
    LayoutRead read;
    rapidjson::Document doc;
    // The length is given because a string_view need not end in a zero byte. The flag makes
    // invalid UTF-8 in a string a parse error.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(source.data(), source.size());
    if (doc.HasParseError()) {
        read.error = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " (at byte " +
                     std::to_string(doc.GetErrorOffset()) + ")";
        return read;
    }
    try {
        // A root that is no object, such as a bare list, is caught here by member() and reported
        // as "the document is not an object".
        const Value &version = member(doc, "schema_version", "the document");
        if (!version.IsUint()) throw Misfit{"its schema_version is not a number"};
        if (version.GetUint() != kDocumentSchemaVersion) {
            // Set directly instead of thrown: the text may be a velm document of another schema,
            // so the "not a velm -json document" prefix of the handler below would mislead.
            read.error = "its schema_version is " + std::to_string(version.GetUint()) + ", and this velm reads " +
                         std::to_string(kDocumentSchemaVersion) + " only";
            return read;
        }
        // The value is not used; the call is there to throw when the key is missing.
        member(doc, "version", "the document");
        read.layout = layout(doc);
    } catch (const Misfit &misfit) {
        read.error = "not a velm -json document: " + misfit.what;
        return read;
    }
    // Reached only after layout() has returned in full, so a caller that sees ok never holds a
    // half-read layout.
    read.ok = true;
    return read;
}

bool this_unit_document(std::string &text) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (memory == nullptr) return false;
    unsigned major = 0;
    unsigned minor = 0;
    // Takes the first two numbers, so "2.7.1" gives 2 and 7; a part that does not parse stays 0.
    std::sscanf(velm_command_version().c_str(), "%u.%u", &major, &minor);
    velm_status rc = velm::report::write_json_report(memory, static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
    // Closing flushes the stream and brings `buffer` and `size` up to date, so it has to come
    // before they are read. The buffer then belongs to this function, which frees it.
    bool closed = std::fclose(memory) == 0;
    if (buffer != nullptr) text.assign(buffer, size);
    std::free(buffer);
    return rc == VELM_OK && closed;
}

}  // namespace velm::appliance
