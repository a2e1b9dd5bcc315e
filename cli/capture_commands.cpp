#include "cli/capture_commands.h"


#include "capture/commands.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"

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
        .run_operation = [](const char *operation) { return velm_run_operation(operation, nullptr); },
        .named_inputs = named_inputs,
        .take_captured_options = take_captured_options,
        .print_error = velm_fprint_error_message,
        .command_version = velm_command_version(),
    };
}

}  // namespace

int velm_capture_command(char *file, int argc, char **argv) {
    return velm::capture::capture_command(file, std::vector<std::string>(argv, argv + argc), command_side());
}

// The dispatcher has refused every trailing option but -compare.
int velm_replay_command(char *file, int, char **) {
    return velm::capture::replay_command(file, g_compare_flag == 1, command_side());
}
