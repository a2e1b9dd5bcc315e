#include <fcntl.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "capture/archive_library.h"
#include "capture/archive_writer.h"
#include "capture/capture_contents.h"
#include "capture/commands.h"
#include "capture/machine_copier.h"
#include "capture/manifest.h"
#include "capture/printed.h"
#include "capture/read_recorder.h"
#include "capture/whole_file.h"
#include "libvelm.h"
#include "sys/file_replace.h"
#include "sys/read_observer.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

std::string library_version() {
    uint8_t major = 0;
    uint8_t minor = 0;
    velm_get_lib_version(&major, &minor);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d", major, minor);
    return text;
}

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = "";
    if (gmtime_r(&now, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string kernel_release() {
    struct utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

// What the run reads of the machine: -a and -sysinfo, whose outputs the
// capture keeps, -ipbatch, which reads what the naming operations (-udev,
// -link, -ipbatch) read beyond them, and -check, whose audit (also in
// -json) looks at the machine's PCI functions and their labels.
std::vector<CapturedOutput> run_operations(const std::vector<std::string> &trailing_words, const CommandSide &side) {
    std::vector<CapturedOutput> outputs;
    for (const char *operation : kCapturedOperations) {
        Printed printed = printed_operation(operation, side);
        outputs.push_back({operation, operation_label(operation, trailing_words), printed.status, printed.text});
    }
    read_as_ip_batch();
    read_as_check();
    return outputs;
}

// The files the options name, each under files/, or a note where it could
// not be read (the run could not read it either).
void copy_named_files(const std::vector<NamedInput> &files, std::vector<Member> &members,
                      std::vector<std::string> &notes) {
    if (files.empty()) return;
    members.push_back({Member::Kind::directory, "files", "", ""});
    for (const NamedInput &file : files) {
        std::string origin = "from " + file.option + " " + escape_word(file.path);
        std::string data;
        FileRead read = read_whole_file(AT_FDCWD, file.path, data);
        if (read == FileRead::ok) {
            members.push_back({Member::Kind::file, copy_name(file), std::move(data), origin});
        } else {
            notes.push_back(copy_name(file) + ": " + origin + " could not be read" +
                            (read == FileRead::too_long ? " (longer than 16 MiB)" : ""));
        }
    }
}

// What the capture holds that may be private, for its last line: the MAC
// addresses always, the SMBIOS table only where the run read one.
const char *private_contents(const std::vector<Member> &members) {
    for (const Member &member : members) {
        bool table = member.path == kSmbiosTableFile || member.path == "files/diag-2";  // the table of -diag
        if (member.kind == Member::Kind::file && table && !member.data.empty()) {
            return "It holds the machine's MAC addresses and its whole SMBIOS table (serial numbers).\n";
        }
    }
    return "It holds the machine's MAC addresses; no SMBIOS table was read.\n";
}

int failure(const CommandSide &side, velm_status code) {
    side.print_error(stdout, code);
    return static_cast<unsigned char>(code);
}

}  // namespace

int capture_command(const std::string &file_name, const std::vector<std::string> &words, const CommandSide &side) {
    const char *file = file_name.c_str();
    std::string reason;
    const ArchiveLibrary *library = archive_library(reason);
    if (library == nullptr) {
        std::printf("Error: -capture %s.\n", missing_library_message(reason).c_str());
        return failure(side, VELM_ERR_OPEN_FILE);
    }
    std::vector<std::string> trailing_words(words.begin() + 3, words.end());

    ReadRecorder recorder;
    velm::sys::set_read_observer(&recorder);
    Manifest manifest;
    manifest.outputs = run_operations(trailing_words, side);
    velm::sys::set_read_observer(nullptr);

    MachineCopy copy = copy_machine(recorder, velm_get_system_root());
    if (!copy.error.empty()) {
        std::printf("Error: -capture cannot copy the machine: %s.\n",
                    velm::text::hex_escape(copy.error).c_str());
        return failure(side, VELM_ERR_OPEN_FILE);
    }
    manifest.velm_version = side.command_version;
    manifest.library_version = library_version();
    manifest.date = utc_now();
    manifest.kernel_release = kernel_release();
    manifest.command_line = words;
    manifest.listings = copy.listings;

    std::vector<Member> members;
    copy_named_files(side.named_inputs(), members, manifest.notes);
    members.insert(members.end(), std::make_move_iterator(copy.members.begin()),
                   std::make_move_iterator(copy.members.end()));
    members.insert(members.begin(), {Member::Kind::file, kManifestName, write_manifest(manifest, members), ""});

    std::string error;
    velm::sys::ReplaceResult written =
        velm::sys::replace_file(file, [&](FILE *out) { return write_archive(*library, out, members, error); });
    if (!written) {
        // As -o tells them apart: no file at all, or one that could not be written whole.
        bool cut_short = written.status == velm::sys::ReplaceStatus::kCannotWrite;
        if (error.empty()) error = std::strerror(written.error);
        std::printf("Error: -capture %s cannot be %s: %s.\n", velm::text::hex_escape(file).c_str(),
                    cut_short ? "written" : "created", velm::text::hex_escape(error).c_str());
        return failure(side, cut_short ? VELM_ERR_CLOSE_FILE : VELM_ERR_OPEN_FILE);
    }
    std::printf("Capture written to %s: %zu entries, and what -a and -sysinfo printed.\n%s",
                velm::text::hex_escape(file).c_str(), members.size(), private_contents(members));
    return 0;
}

}  // namespace velm::capture
