/*
 * Runs the library's operations while a recorder listens, then packs what they read into one
 * archive. The recorded paths go to copy_machine; its copies and the files named by options become
 * members, and a manifest is put in front of them before write_archive runs inside replace_file.
 * Recording has to end before copying begins, and the manifest is composed last because it takes
 * in the notes and members gathered until then. Failures are printed to standard output and become
 * the exit status.
 */
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/capture/archive_library.h"
#include "cli/capture/capture_archive.h"
#include "cli/capture/capture_layout.h"
#include "cli/capture/commands.h"
#include "cli/capture/machine_copy.h"
#include "cli/capture/machine_root.h"
#include "cli/capture/manifest.h"
#include "cli/capture/printed.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "sys/file_replace.h"
#include "sys/read_observer.h"
#include "text/escape.h"

namespace {

using namespace velm::capture;

// Pads each number to two digits, so 3 and 1 give "03.01"; the longest text, "255.255", fits the
// buffer.
std::string library_version() {
    uint8_t major = 0;
    uint8_t minor = 0;
    velm_get_lib_version(&major, &minor);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d", major, minor);
    return text;
}

// Gives an empty string when the time cannot be broken down, as `text` starts out empty.
std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (gmtime_r(&now, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// A failed uname leaves the release empty and does not stop the capture.
std::string kernel_release() {
    struct utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

// What the run reads of the machine: -a and -sysinfo, whose outputs the
// capture keeps, -ipbatch, which reads what the naming operations (-udev,
// -link, -ipbatch) read beyond them, and -check, whose audit (also in
// -json) looks at the machine's PCI functions and their labels.
std::vector<CapturedOutput> run_operations(const std::vector<std::string> &trailing_words) {
    std::vector<CapturedOutput> outputs;
    for (const char *operation : kCapturedOperations) {
        // The recorder must already be set, as the operations run for their reads as much as for
        // their text. One that fails does not end the loop: its status is stored beside what it
        // printed.
        Printed printed = printed_by([operation] { return velm_run_operation(operation, nullptr); });
        outputs.push_back({operation, operation_label(operation, trailing_words), printed.status, printed.text});
    }
    // These two run for their reads alone; their text and status are dropped.
    printed_by([] { return velm_run_operation("-ipbatch", nullptr); }, true);
    printed_by([] { return velm_run_operation("-check", nullptr); }, true);
    return outputs;
}

// The files the options name, each under files/, or a note where it could
// not be read (the run could not read it either).
void copy_named_files(std::vector<Member> &members, std::vector<std::string> &notes) {
    std::vector<NamedInputFile> files = named_input_files();
    if (files.empty()) return;
    // Added only when a file is named, and ahead of the copies that lie in it.
    members.push_back({Member::Kind::directory, "files", "", ""});
    for (const NamedInputFile &file : files) {
        std::string origin = std::string("from ") + file.option + " " + escape_word(file.path);
        std::string data;
        FileRead read = read_whole_file(file.path, data);
        if (read == FileRead::ok) {
            members.push_back({Member::Kind::file, copy_name(file), std::move(data), origin});
        } else {
            // A file that cannot be read costs only its copy: the note goes into the manifest and
            // the capture goes on.
            notes.push_back(copy_name(file) + ": " + origin + " could not be read" +
                            (read == FileRead::too_long ? " (longer than 16 MiB)" : ""));
        }
    }
}

}  // namespace

int velm_capture_command(char *file, int argc, char **argv) {
    std::string reason;
    const ArchiveLibrary *library = archive_library(reason);
    if (library == nullptr) {
        std::printf("Error: -capture %s.\n", missing_library_message(reason).c_str());
        return command_failure(VELM_ERR_OPEN_FILE);
    }
    std::vector<std::string> words(argv, argv + argc);
    // Skips the program, the operation and the file, so argc must be at least 3.
    std::vector<std::string> trailing_words(words.begin() + 3, words.end());

    ReadRecorder recorder;
    velm::sys::set_read_observer(&recorder);
    Manifest manifest;
    manifest.outputs = run_operations(trailing_words);
    // Unset before copy_machine, so that the copying is not recorded in turn, and before
    // `recorder` goes out of scope, since the observer is held by pointer.
    velm::sys::set_read_observer(nullptr);

    MachineCopy copy = copy_machine(recorder, velm_get_system_root());
    if (!copy.error.empty()) {
        std::printf("Error: -capture cannot copy the machine: %s.\n",
                    velm::text::escape_control_bytes(copy.error).c_str());
        return command_failure(VELM_ERR_OPEN_FILE);
    }
    manifest.velm_version = velm_command_version();
    manifest.library_version = library_version();
    manifest.date = utc_now();
    manifest.kernel_release = kernel_release();
    manifest.command_line = words;
    manifest.listings = copy.listings;

    std::vector<Member> members;
    copy_named_files(members, manifest.notes);
    // Moves the contents out, so copy.members must not be read after this.
    members.insert(members.end(), std::make_move_iterator(copy.members.begin()),
                   std::make_move_iterator(copy.members.end()));
    // The manifest text is made before the insertion, so it is composed from a list without
    // itself, and after copy_named_files, which adds to manifest.notes.
    members.insert(members.begin(), {Member::Kind::file, kManifestName, write_manifest(manifest, members), ""});

    std::string error;
    velm::sys::ReplaceResult written =
        velm::sys::replace_file(file, [&](FILE *out) { return write_archive(*library, out, members, error); });
    if (!written) {
        // As -o tells them apart: no file at all, or one that could not be written whole.
        bool cut_short = written.status == velm::sys::ReplaceStatus::kCannotWrite;
        // `error` is filled when write_archive fails; if it is empty, the replacing itself failed
        // and its error number gives the reason.
        if (error.empty()) error = std::strerror(written.error);
        std::printf("Error: -capture %s cannot be %s: %s.\n", velm::text::escape_control_bytes(file).c_str(),
                    cut_short ? "written" : "created", velm::text::escape_control_bytes(error).c_str());
        return command_failure(cut_short ? VELM_ERR_CLOSE_FILE : VELM_ERR_OPEN_FILE);
    }
    std::printf("Capture written to %s: %zu entries, and what -a and -sysinfo printed.\n"
                "It holds the machine's MAC addresses and its whole SMBIOS table (serial numbers).\n",
                velm::text::escape_control_bytes(file).c_str(), members.size());
    return 0;
}
