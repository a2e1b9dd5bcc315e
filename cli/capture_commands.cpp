#include "cli/capture_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "capture/commands.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "text/bounded_copy.h"

namespace {

std::vector<velm::capture::NamedInput> named_inputs() {
    std::vector<velm::capture::NamedInput> inputs;
    for (const NamedInputFile &file : named_input_files()) inputs.push_back({file.option, file.value, file.values, file.path});
    return inputs;
}

// The captured line's options, set as the capture took them; a -root then
// named where the machine was, and the capture is it now.
bool take_captured_options(std::vector<std::string> words) {
    std::vector<char *> args;
    for (std::string &word : words) args.push_back(word.data());
    args.push_back(nullptr);
    int count = static_cast<int>(words.size());
    if (words.size() < 3 || words[1] != "-capture" || peel_trailing_options(args.data(), count) != PeelResult::ok ||
        count != 3) {
        return false;
    }
    g_root_flag = 0;
    g_compare_flag = 0;
    return true;
}

velm::capture::CommandSide command_side() {
    return {
        .print_failure_reasons = velm_print_failure_reasons,
        .named_inputs = named_inputs,
        .take_captured_options = take_captured_options,
        .print_error = velm_fprint_error_message,
        .command_version = velm_command_version(),
    };
}

// The settings the trailing options set, kept while a captured line's take
// their place and put back when this goes; in between they stand as if no
// option had been given, so that nothing of this line's reaches the
// capture's run.
class OptionsKept {
public:
    OptionsKept() : error_messages_(g_error_message_open), debug_messages_(g_debug_message_open) {
        for (const TrailingOption &option : trailing_options()) {
            if (option.flag != nullptr) {
                flags_.emplace_back(option.flag, *option.flag);
                *option.flag = 0;
            }
            for (char *name : option.file_names) {
                if (name == nullptr) continue;
                names_.emplace_back(name, name);
                velm::text::copy_text(name, VELM_FILE_NAME_SIZE, "");
            }
        }
    }
    ~OptionsKept() {
        for (const auto &[flag, value] : flags_) *flag = value;
        for (const auto &[name, value] : names_) velm::text::copy_text(name, VELM_FILE_NAME_SIZE, value.c_str());
        g_error_message_open = error_messages_;
        g_debug_message_open = debug_messages_;
    }
    OptionsKept(const OptionsKept &) = delete;
    OptionsKept &operator=(const OptionsKept &) = delete;

private:
    std::vector<std::pair<int32_t *, int32_t>> flags_;
    std::vector<std::pair<char *, std::string>> names_;
    int32_t error_messages_;
    int32_t debug_messages_;
};

}  // namespace

velm::capture::CaptureError velm_over_capture(const char *file, const std::function<void()> &run) {
    OptionsKept kept;
    return velm::capture::run_over_capture(file, command_side(), run);
}

int velm_capture_command(char *file, int argc, char **argv) {
    return velm::capture::capture_command(file, std::vector<std::string>(argv, argv + argc), command_side());
}

// The dispatcher has refused every trailing option but -compare.
int velm_replay_command(char *file, int, char **) {
    return velm::capture::replay_command(file, g_compare_flag == 1, command_side());
}
