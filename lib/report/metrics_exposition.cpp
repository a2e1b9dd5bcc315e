// The text exposition format of Prometheus (version 0.0.4), as
// node_exporter's textfile collector reads it: each metric family once,
// with its # HELP and # TYPE lines, then its samples.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/metrics.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace velm::report {

// Walks the text with `i` as the index of the next unread byte. Bytes from 0x80 up go to the UTF-8
// helper, which returns the index to go on from; bytes below that are handled one at a time.
void append_label_value(std::string &out, std::string_view text) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            i = velm::text::append_utf8_piece(out, text, i);
            continue;
        }
        // Advanced before the branches, so the byte in hand is at `i - 1` from here on.
        ++i;
        if (b == '\\' || b == '"') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (velm::text::is_control_byte(b)) {
            // "\xNN", velm's text for the byte; its backslash is the format's to escape.
            std::string shown = velm::text::hex_escape(std::string_view(text.data() + i - 1, 1));
            // Byte 0x07 is shown as \x07 and written as \\x07, which a reader of the format turns
            // back into \x07. With a single backslash the value would hold an escape the format
            // does not define.
            out += '\\';
            out += shown;
        } else {
            out += static_cast<char>(b);
        }
    }
}

namespace {

// Opens a metric family and must come before its samples. The help text is written unescaped, so
// it must hold no backslash or line feed. The type is fixed: a counter would need another line
// here.
void family(std::string &out, const char *name, const char *help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

// Writes one sample line piece by piece straight into `out`: the constructor the name, label() the
// labels, value() or seconds() the rest, as in velm_findings{severity="error"} 3. A chain must end
// in one of the last two, or the line stays open.
class Sample {
public:
    Sample(std::string &out, const char *name) : out_(out) { out_ += name; }

    Sample &label(const char *name, std::string_view value) {
        out_ += first_ ? '{' : ',';
        first_ = false;
        out_ += name;
        out_ += "=\"";
        append_label_value(out_, value);
        out_ += '"';
        return *this;
    }

    void value(const char *text) {
        // The brace was opened by the first label, so a sample without labels gets none:
        // velm_scan_duration_seconds 1.500000.
        if (!first_) out_ += '}';
        out_ += ' ';
        out_ += text;
        out_ += '\n';
    }
    void value(uint64_t number) { value(std::to_string(number).c_str()); }
    void seconds(double number) {
        char text[64];
        // Fixed notation with six decimals keeps microseconds even in an epoch time of ten digits,
        // where a default "%g" would round to six significant digits.
        std::snprintf(text, sizeof text, "%.6f", number);
        value(text);
    }

private:
    std::string &out_;
    bool first_ = true;
};

}  // namespace

std::string metrics_exposition(const MetricsRows &rows, const ScanTime &time) {
    std::string out;
    family(out, "velm_port_info",
           "Where an Ethernet port sits and what carries it, as velm reads the appliance (always 1; "
           "an empty label is a value velm does not know).");
    for (const MetricsPort &port : rows.ports) {
        Sample(out, "velm_port_info")
            .label("device", port.device)
            .label("panel", port.panel)
            .label("slot", port.slot)
            .label("slot_type", port.slot_type)
            .label("module", port.module)
            .label("feature", port.feature)
            .label("pci_slot_name", port.pci_slot_name)
            .label("bypass_segment", port.bypass_segment)
            // A VF's "physfn" label goes here, once MetricsPort has it.
            .value("1");
    }
    family(out, "velm_findings", "Findings of the audit of velm -check, by severity.");
    // All three severities are written even when their count is 0, so a series falls to 0 instead
    // of vanishing.
    Sample(out, "velm_findings").label("severity", "error").value(rows.errors);
    Sample(out, "velm_findings").label("severity", "warning").value(rows.warnings);
    Sample(out, "velm_findings").label("severity", "info").value(rows.infos);
    family(out, "velm_ports", "Ethernet ports velm lists: physical ones (in the port table) and virtual ones.");
    Sample(out, "velm_ports").label("kind", "physical").value(uint64_t{rows.physical_ports});
    Sample(out, "velm_ports").label("kind", "virtual").value(uint64_t{rows.virtual_ports});
    family(out, "velm_scan_timestamp_seconds", "When velm finished reading the appliance, in seconds since the epoch.");
    Sample(out, "velm_scan_timestamp_seconds").seconds(time.timestamp_seconds);
    family(out, "velm_scan_duration_seconds", "How long velm took to read and audit the appliance.");
    Sample(out, "velm_scan_duration_seconds").seconds(time.duration_seconds);
    return out;
}

}  // namespace velm::report
