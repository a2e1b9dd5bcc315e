/*
 * Runs the captured operations again with an unpacked capture as the machine, prints each output,
 * and on request compares it with the one recorded. The captured command line is parsed again to
 * set the options and input files it named; those files are then pointed at their copies in the
 * capture before the root is applied and the operations run. Paths of copies in the new output are
 * turned back into the original names, so that the temporary directory does not show up as a
 * difference.
 */
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/capture/capture_layout.h"
#include "cli/capture/commands.h"
#include "cli/capture/machine_root.h"
#include "cli/capture/manifest.h"
#include "cli/capture/printed.h"
#include "cli/capture/unified_diff.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "text/bounded_copy.h"
#include "text/escape.h"

namespace {

using namespace velm::capture;

// Each copy's path, and the name of the file it was copied from as the
// library prints names.
using ShownAs = std::vector<std::pair<std::string, std::string>>;

std::string as_captured(std::string text, const ShownAs &shown_as) {
    for (const auto &[copy, original] : shown_as) {
        // The search goes on after the inserted name, so a name that contains the copy's path is
        // not replaced again without end.
        for (size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + original.size())) {
            text.replace(at, copy.size(), original);
        }
    }
    return text;
}

// Text from the capture file, which anybody may have written, shown line by
// line with its control bytes escaped.
std::string shown_lines(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // Line feeds are taken out before escaping and put back after it, so the line structure
        // survives.
        shown += velm::text::escape_control_bytes(text.substr(0, end));
        if (end == std::string_view::npos) break;
        shown.push_back('\n');
        text.remove_prefix(end + 1);
    }
    return shown;
}

void print_output(const CapturedOutput &output) {
    std::printf("output of %s: exit status %d, %zu bytes\n", output.command.c_str(), output.status, output.text.size());
    std::fwrite(output.text.data(), 1, output.text.size(), stdout);
    std::fputc('\n', stdout);
}

// Prints how `replayed` differs from what the capture holds; true when it
// does not.
bool compare(const CapturedOutput &replayed, const Manifest &manifest) {
    const CapturedOutput *captured = nullptr;
    for (const CapturedOutput &output : manifest.outputs) {
        // There is no early exit, so the last output recorded for an operation is the one
        // compared.
        if (output.operation == replayed.operation) captured = &output;
    }
    if (captured == nullptr) {
        std::printf("-compare: the capture holds no output of velm %s.\n", replayed.operation.c_str());
        return false;
    }
    // The raw texts are compared and only the result is escaped, so a difference in control bytes
    // is still found.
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

int refuse(const char *file, const std::string &message, velm_status code) {
    std::printf("Error: -replay %s %s.\n", velm::text::escape_control_bytes(file).c_str(), message.c_str());
    return command_failure(code);
}

}  // namespace

// The dispatcher has refused every trailing option but -compare.
int velm_replay_command(char *file, int, char **) {
    // Kept in a local because the flag is cleared below, once the captured line has been parsed.
    bool comparing = g_compare_flag == 1;

    MachineRoot capture;
    RootError error;
    if (!capture.open_capture(file, error)) return refuse(file, error.message, error.status);
    // The pointer is not null here: open_capture succeeds only with a manifest that was read.
    const Manifest &manifest = *capture.manifest();

    // The captured line's options, as the capture took them.
    std::vector<std::string> words = manifest.command_line;
    // These pointers lead into the strings of `words`, a copy that can be written to; it must not
    // be changed in size while they are in use.
    std::vector<char *> args;
    for (std::string &word : words) args.push_back(word.data());
    args.push_back(nullptr);
    int count = static_cast<int>(words.size());
    // Once the trailing options are peeled off, exactly three words must be left: the program,
    // "-capture" and the file. The length is tested first, so words[1] exists.
    if (words.size() < 3 || words[1] != "-capture" || peel_trailing_options(args.data(), count) != PeelResult::ok ||
        count != 3) {
        return refuse(file, "is not a capture velm can replay: its command line is not one of -capture",
                      VELM_ERR_CONF_FILE_FORMAT);
    }
    // A -root then named where the machine was; the capture is it now.
    g_root_flag = 0;
    g_compare_flag = 0;

    // The files named on that line are the capture's copies now.
    ShownAs shown_as;
    for (const NamedInputFile &named : named_input_files()) {
        std::string copy = capture.root() + "/" + copy_name(named);
        // The size must stay below the limit to leave room for the terminating null; a cut path
        // would name another file.
        if (copy.size() >= VELM_FILE_NAME_SIZE) {
            return refuse(file, "cannot be replayed: the temporary directory's path leaves no room for the copies' "
                                "names; set TMPDIR to a shorter one",
                          VELM_ERR_PARAM_OUT_OF_BOUND);
        }
        // The original name is saved before copy_text writes over it.
        shown_as.emplace_back(copy, velm::text::escape_control_bytes(named.path));
        velm::text::copy_text(named.path, VELM_FILE_NAME_SIZE, copy);
    }
    if (!capture.apply(error)) return refuse(file, error.message, error.status);

    // What follows the first three words is the options, which go into the label of each replayed
    // command.
    std::vector<std::string> trailing_words(words.begin() + 3, words.end());
    std::vector<CapturedOutput> replayed;
    for (const char *operation : kCapturedOperations) {
        Printed printed = printed_by([operation] { return velm_run_operation(operation, nullptr); });
        replayed.push_back({operation, operation_label(operation, trailing_words), printed.status,
                            as_captured(printed.text, shown_as)});
        // Standard output is back in place by now, so this reaches the user and not the memory
        // file.
        print_output(replayed.back());
    }
    if (!comparing) return 0;
    bool same = true;
    // compare stands on the left of && so that it runs, and prints its finding, for each output
    // even after one has differed.
    for (const CapturedOutput &output : replayed) same = compare(output, manifest) && same;
    return same ? 0 : 1;
}
