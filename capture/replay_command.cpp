/*
 * Runs the captured operations again over an opened capture, prints their output and, when asked,
 * holds it against the output stored in the manifest. Both entry points go the same way: open the
 * capture and take its options, point the named inputs at the capture's copies, apply the capture,
 * then run. An error at one of these steps ends the call before anything is run; replay_command
 * prints it and turns it into an exit status, while run_over_capture hands it back to its caller.
 */
#include <cstdio>
#include <cstring>
#include <utility>

#include "capture/capture_contents.h"
#include "capture/commands.h"
#include "capture/machine_root.h"
#include "capture/manifest.h"
#include "capture/printed.h"
#include "capture/unified_diff.h"
#include "sys/input_paths.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

// Text from the capture file, which anybody may have written, shown line by
// line with its control bytes escaped.
std::string shown_lines(std::string_view text) {
    // Splitting first keeps the line feeds out of hex_escape; a last piece without one gets none.
    // Empty text stays empty, which compare relies on to see that nothing differs.
    std::string shown;
    while (!text.empty()) {
        size_t end = text.find('\n');
        shown += velm::text::hex_escape(text.substr(0, end));
        if (end == std::string_view::npos) break;
        shown.push_back('\n');
        text.remove_prefix(end + 1);
    }
    return shown;
}

// False once standard output cannot be written: the run ends there.
bool print_output(const CapturedOutput &output) {
    std::printf("output of %s: exit status %d, %zu bytes\n", output.command.c_str(), output.status, output.text.size());
    std::fwrite(output.text.data(), 1, output.text.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0;
}

// Prints how `replayed` differs from what the capture holds; true when it
// does not.
bool compare(const CapturedOutput &replayed, const Manifest &manifest) {
    const CapturedOutput *captured = nullptr;
    for (const CapturedOutput &output : manifest.outputs) {
        if (output.operation == replayed.operation) captured = &output;
    }
    if (captured == nullptr) {
        std::printf("-compare: the capture holds no output of velm %s.\n", replayed.operation.c_str());
        return false;
    }
    // Escaped after the comparison, not before: the diff works on the bytes as they are, and the
    // captured label is escaped along with the lines.
    std::string diff = shown_lines(unified_diff(captured->text, replayed.text, captured->command + " (captured)",
                                                replayed.command + " (replayed)"));
    if (diff.empty() && captured->status == replayed.status) {
        std::printf("-compare: %s prints what it printed when captured.\n", replayed.command.c_str());
        return true;
    }
    if (captured->status != replayed.status) {
        std::printf("-compare: %s exited with %d when captured, %d replayed.\n", replayed.command.c_str(),
                    captured->status, replayed.status);
    }
    if (!diff.empty()) {
        std::printf("-compare: %s prints otherwise than when captured:\n", replayed.command.c_str());
        std::fwrite(diff.data(), 1, diff.size(), stdout);
    }
    return false;
}

// The message carries on the sentence after the file name, so it has to start with a verb. The
// cast keeps the result within 0 to 255: -1 would come back as 255.
int refuse(const std::string &file, const CaptureError &error, const CommandSide &side) {
    std::printf("Error: -replay %s %s.\n", velm::text::hex_escape(file).c_str(), error.message.c_str());
    velm_status status = fault_status(error.fault);
    side.print_error(stdout, status);
    return static_cast<unsigned char>(status);
}

// The captured names read from the capture's copies while it lasts.
class CopiesInPlace {
public:
    CopiesInPlace(const std::vector<NamedInput> &files, const std::string &root) {
        for (const NamedInput &named : files) velm::sys::set_input_path(named.path, root + "/" + copy_name(named));
    }
    ~CopiesInPlace() { velm::sys::clear_input_paths(); }
    CopiesInPlace(const CopiesInPlace &) = delete;
    CopiesInPlace &operator=(const CopiesInPlace &) = delete;
};

// Opens the capture and takes its command line's options.
CaptureError open_to_replay(MachineRoot &capture, const std::string &file, const CommandSide &side) {
    if (CaptureError error = capture.open_capture(file)) return error;
    if (!side.take_captured_options(capture.manifest()->command_line)) {
        return {Fault::not_a_capture, "is not a capture velm can replay: its command line is not one of -capture"};
    }
    return {};
}

}  // namespace

CaptureError run_over_capture(const std::string &file, const CommandSide &side, const std::function<void()> &run) {
    MachineRoot capture;
    if (CaptureError error = open_to_replay(capture, file, side)) return error;
    // Declared after `capture`, so it is destroyed first: the input paths are cleared before the
    // capture they point into goes, also when apply fails.
    CopiesInPlace copies(side.named_inputs(), capture.root());
    if (CaptureError error = capture.apply()) return error;
    run();
    return {};
}

int replay_command(const std::string &file, bool comparing, const CommandSide &side) {
    MachineRoot capture;
    if (CaptureError error = open_to_replay(capture, file, side)) return refuse(file, error, side);
    const Manifest &manifest = *capture.manifest();
    CopiesInPlace copies(side.named_inputs(), capture.root());
    if (CaptureError error = capture.apply()) return refuse(file, error, side);

    // Leaves out the first three words, so at least three are needed: of five words the last two
    // remain, of three none.
    std::vector<std::string> trailing_words(manifest.command_line.begin() + 3, manifest.command_line.end());
    std::vector<CapturedOutput> replayed;
    for (const char *operation : kCapturedOperations) {
        Printed printed = printed_operation(operation, side);
        replayed.push_back({operation, operation_label(operation, trailing_words), printed.status, printed.text});
        if (!print_output(replayed.back())) return capture.finish(0);
    }
    bool same = true;
    if (comparing) {
        // compare stands left of && so that it runs, and prints, for each output even after one
        // has differed.
        for (const CapturedOutput &output : replayed) same = compare(output, manifest) && same;
    }
    // Without a comparison `same` stays true, whatever statuses the replayed operations had.
    return capture.finish(same ? 0 : 1);
}

}  // namespace velm::capture
