// velm -verify <reference>: this unit's layout against a reference unit's
// -json document, or the document written over a capture of it. A
// reference that is no velm document of a known schema_version is refused
// before the machine is read.


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/appliance/commands.h"
#include "cli/appliance/layout_compare.h"
#include "cli/appliance/unit_layout.h"
#include "cli/capture_commands.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "libvelm.h"
#include "report/json_string.h"
#include "sys/handles.h"
#include "text/escape.h"

namespace {

using velm::appliance::Difference;
using velm::appliance::Verdict;

int exit_status(velm_status code) { return static_cast<unsigned char>(code); }

// Far more than any unit's document.
constexpr size_t kMaxReferenceSize = 64u << 20;

// "capture" is decided by the first bytes alone, so nothing has yet been checked about the rest of
// it.
enum class ReferenceRead { unreadable, document, capture };

// A gzip stream's first two bytes: a capture, whatever its name, read no
// further here, for it may well be larger than any document.
bool gzip_magic(std::string_view text) { return text.starts_with("\x1f\x8b"); }

// Sets `reason` when it returns unreadable. For a capture, `text` holds just the first block,
// which the caller throws away.
ReferenceRead read_reference(const char *path, std::string &text, std::string &reason) {
    velm::sys::Descriptor fd = velm::sys::open_input(AT_FDCWD, path);
    if (!fd) {
        reason = std::strerror(errno);
        return ReferenceRead::unreadable;
    }
    char buffer[65536];
    // Reads in blocks of 65536 bytes at a running offset. A file of exactly 65536 bytes takes a
    // second read, which gets 0 bytes and ends the loop.
    for (long long at = 0;;) {
        size_t got = velm::sys::read_at(fd.get(), buffer, sizeof buffer, at);
        text.append(buffer, got);
        if (at == 0 && gzip_magic(text)) return ReferenceRead::capture;
        at += static_cast<long long>(got);
        // Tested after each block, so memory use stays within one block of the limit, whatever the
        // path leads to. A file of exactly 67108864 bytes still passes.
        if (text.size() > kMaxReferenceSize) {
            reason = "larger than any velm document";
            return ReferenceRead::unreadable;
        }
        if (got < sizeof buffer) break;
    }
    return ReferenceRead::document;
}

// The reference unit's document written over its capture, as -json writes
// it there; the exit status when there is none.
int captured_document(const char *path, FILE *errors, std::string &text) {
    std::string path_shown = velm::text::hex_escape(path);
    velm_status rc = VELM_OK;
    // False until a document has really been written, so the check after the call fails as well if
    // the steps inside it never got that far.
    bool written = false;
    velm::capture::CaptureError error = velm_over_capture(path, [&] {
        rc = velm_open();
        // The document is taken while the library is open, and not attempted when opening failed.
        written = rc == VELM_OK && velm::appliance::this_unit_document(text);
        velm_print_failure_reasons(stderr);
        // Closes only what was opened. The result replaces rc, so a failed close makes the
        // captured document count as unusable too.
        if (rc == VELM_OK) rc = velm_close();
    });
    if (error) {
        std::fprintf(stderr, "Error: -verify %s %s.\n", path_shown.c_str(), error.message.c_str());
        velm_status status = velm::capture::fault_status(error.fault);
        velm_fprint_error_message(errors, status);
        return exit_status(status);
    }
    if (rc != VELM_OK || !written) {
        std::fprintf(stderr, "velm: %s: the captured unit's document could not be written\n", path_shown.c_str());
        // The library may have opened and closed well while the document failed; rc is then still
        // VELM_OK and would give exit status 0, which the caller takes for success.
        if (rc == VELM_OK) rc = VELM_ERR_CONF_FILE_FORMAT;
        velm_fprint_error_message(errors, rc);
        return exit_status(rc);
    }
    return 0;
}

// A text from outside as a JSON string, or null.
void json_text(std::string &out, const std::optional<std::string> &value) {
    if (value) {
        velm::report::append_json_string(out, *value);
    } else {
        out += "null";
    }
}

std::string verdict_json(const char *reference, const Verdict &verdict) {
    std::string out = "{\n  \"schema_version\": 1,\n  \"reference\": ";
    velm::report::append_json_string(out, reference);
    out += ",\n  \"match\": ";
    out += verdict.differences.empty() ? "true" : "false";
    out += ",\n  \"slot_records\": " + std::to_string(verdict.slot_records);
    out += ",\n  \"ports\": " + std::to_string(verdict.ports);
    out += ",\n  \"differences\": [";
    // The separator goes before each entry: a bare newline for the first and a comma with a
    // newline from then on, so no comma trails the last one.
    const char *separator = "\n";
    for (const Difference &difference : verdict.differences) {
        out += separator;
        separator = ",\n";
        out += "    {\"place\": ";
        velm::report::append_json_string(out, difference.place);
        out += ", \"kind\": \"" + difference.kind + "\", \"reference\": ";
        json_text(out, difference.reference);
        out += ", \"unit\": ";
        json_text(out, difference.unit);
        out += ", \"line\": ";
        velm::report::append_json_string(out, difference.line);
        out += "}";
    }
    // Without differences the list closes at once as "[]"; otherwise the bracket goes on a line of
    // its own.
    out += verdict.differences.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// The counts appear in both outcomes, so that the reader sees how much was compared. One
// difference reads "1 difference", two read "2 differences".
std::string summary(const Verdict &verdict) {
    std::string counts = std::to_string(verdict.slot_records) + " slot records, " + std::to_string(verdict.ports) +
                         " ports";
    if (verdict.differences.empty()) return "The layout matches the reference (" + counts + ").\n";
    size_t n = verdict.differences.size();
    return "The layout differs from the reference: " + std::to_string(n) + (n == 1 ? " difference" : " differences") +
           " (" + counts + ").\n";
}

}  // namespace

// Exits with 0 for a match, 1 for a layout that differs, and a velm status when no verdict could
// be reached or printed. The reference is read in full first, directly or by way of its capture;
// then the machine is scanned, and both documents go through read_unit_layout before they are
// compared.
int velm_verify_command(char *argument, int, char **) {
    bool json = g_json_flag == 1;
    // Standard output is the verdict; with -json nothing else.
    FILE *errors = json ? stderr : stdout;
    std::string path_shown = velm::text::hex_escape(argument);
    std::string text;
    std::string reason;
    ReferenceRead read = read_reference(argument, text, reason);
    if (read == ReferenceRead::unreadable) {
        std::fprintf(stderr, "velm: %s: %s\n", path_shown.c_str(), reason.c_str());
        velm_fprint_error_message(errors, VELM_ERR_OPEN_FILE);
        return exit_status(VELM_ERR_OPEN_FILE);
    }
    if (read == ReferenceRead::capture) {
        text.clear();
        // A status other than 0 comes with its messages already printed, so it is passed on as it
        // is.
        if (int status = captured_document(argument, errors, text); status != 0) return status;
    }
    velm::appliance::LayoutRead reference = velm::appliance::read_unit_layout(text);
    if (!reference.ok) {
        std::fprintf(stderr, "velm: %s: refused as a reference: %s\n", path_shown.c_str(),
                     velm::text::hex_escape(reference.error).c_str());
        velm_fprint_error_message(errors, VELM_ERR_CONF_FILE_FORMAT);
        return exit_status(VELM_ERR_CONF_FILE_FORMAT);
    }

    velm_status rc = velm_open();
    std::string document;
    // Has to happen between velm_open and velm_close, as the document is written from the open
    // library.
    bool written = rc == VELM_OK && velm::appliance::this_unit_document(document);
    velm_print_failure_reasons(stderr);
    if (rc != VELM_OK) {
        velm_fprint_error_message(errors, rc);
        return exit_status(rc);
    }
    // A failed close is reported further down but does not stop the comparison, because the
    // document was already taken; the exit status still comes from the verdict.
    rc = velm_close();
    velm::appliance::LayoutRead unit = velm::appliance::read_unit_layout(document);
    // Reading back this unit's own document is checked like the reference, since an empty layout
    // would otherwise show up as a list of differences.
    if (!written || !unit.ok) {
        std::fprintf(stderr, "velm: this unit's own document could not be read back: %s\n", unit.error.c_str());
        velm_fprint_error_message(errors, VELM_ERR_CONF_FILE_FORMAT);
        return exit_status(VELM_ERR_CONF_FILE_FORMAT);
    }
    if (rc != VELM_OK) velm_fprint_error_message(errors, rc);

    // The order matters: the reference comes first, this unit second.
    Verdict verdict = velm::appliance::compare_layouts(reference.layout, unit.layout);
    bool out_ok = true;
    if (json) {
        std::string out = verdict_json(argument, verdict);
        out_ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    } else {
        for (const Difference &difference : verdict.differences) {
            // The print stands before "&& out_ok" so that it runs even after an earlier line
            // failed, while the failure is still remembered.
            out_ok = velm::text::print_escaped(stdout, "%s\n", difference.line.c_str()) && out_ok;
        }
        out_ok = std::fputs(summary(verdict).c_str(), stdout) >= 0 && out_ok;
    }
    // Standard output is buffered, so a full disk or a closed pipe may show up only at this flush.
    if (std::fflush(stdout) != 0) out_ok = false;
    // Comes before the verdict's own status, so a script cannot take a cut-off output for a match.
    // The message goes to standard error because standard output is what failed.
    if (!out_ok) {
        velm_fprint_error_message(stderr, VELM_ERR_CLOSE_FILE);
        return exit_status(VELM_ERR_CLOSE_FILE);
    }
    return verdict.differences.empty() ? 0 : 1;
}
