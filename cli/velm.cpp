#include "cli/velm.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "capture/machine_root.h"
#include "cli/capture_commands.h"
#include "cli/operations.h"
#include "cli/trailing_options.h"
#include "libvelm.h"
#include "lifecycle/version_numbers.h"
#include "text/escape.h"
#include "text/messages.h"

using velm::cli::Invocation;
using velm::cli::Operation;
using velm::cli::Opens;
using velm::cli::Output;

namespace {

int exit_status(velm_status code) { return static_cast<unsigned char>(code); }

// Where the command's own usage text and error lines go: standard output,
// except for an operation whose standard output is read by a program that
// takes every line for data.
FILE *command_stream = stdout;

int fail(velm_status code) {
    velm_fprint_error_message(command_stream, code);
    return exit_status(code);
}

int usage_error() {
    velm_fprint_usage(command_stream);
    return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
}

// What the word after the operation must be, for the line that says it is missing.
const char *argument_needed(velm::cli::Argument argument) {
    switch (argument) {
        case velm::cli::Argument::interface: return "an interface name";
        case velm::cli::Argument::feature: return "a feature name";
        case velm::cli::Argument::pci: return "a PCI address (bus:dev.fun)";
        case velm::cli::Argument::file: return "a file name";
        case velm::cli::Argument::directory: return "a directory";
        case velm::cli::Argument::port: return "a port's or a slot's name";
        case velm::cli::Argument::none: break;
    }
    return "nothing";
}

// The usage error of a line with too few or too many words for its operation.
int wrong_word_count(const Operation &operation, int count, char **argv) {
    int error = usage_error();
    int words = velm::cli::operation_words(operation);
    if (count < words) {
        velm_say("velm: %s needs %s\n", operation.word, argument_needed(operation.argument));
    } else if (operation.argument == velm::cli::Argument::none) {
        velm_say("velm: \"%s\": %s takes no argument\n", argv[words], operation.word);
    } else if (operation.optional_words > 0) {
        velm_say("velm: \"%s\": %s takes no more words\n", argv[words + operation.optional_words], operation.word);
    } else {
        velm_say("velm: \"%s\": %s takes one argument\n", argv[words], operation.word);
    }
    return error;
}

// Where the lines go while the operation runs.
void direct_output(const Operation &operation) {
    if (operation.output != Output::text) velm::set_message_stream(stderr);
    if (operation.output == Output::data) command_stream = stderr;
}

int run_once(const Operation &operation, const Invocation &invocation) {
    velm_status rc = velm_open();
    if (rc == VELM_OK) rc = static_cast<velm_status>(operation.run(invocation));
    velm_print_failure_reasons(stderr);
    if (rc == VELM_ERR_NIC_NOT_EXIST && operation.argument == velm::cli::Argument::interface) {
        int status = fail(rc);
        velm_say("velm: no interface \"%s\" (velm -a lists them)\n", invocation.argument);
        return status;
    }
    if (rc != VELM_OK) return fail(rc);
    rc = velm_close();
    if (rc != VELM_OK) velm_fprint_error_message(command_stream, rc);
    return exit_status(rc);
}

int run(const Operation &operation, const Invocation &invocation) {
    if (operation.opens == Opens::once) return run_once(operation, invocation);
    return operation.run(invocation);
}

// An operation-only trailing option given to an operation that does not
// take it: the line that says which one does, or null.
const char *misplaced_own_option(const Operation &operation, const Operation **owner) {
    for (const TrailingOption &option : trailing_options()) {
        if (!option.operation_only || *option.flag == 0 || velm::cli::takes_own_option(operation, option.word)) continue;
        for (const Operation &other : velm::cli::operations()) {
            if (velm::cli::takes_own_option(other, option.word)) *owner = &other;
        }
        return option.word;
    }
    return nullptr;
}

// For an operation that takes no trailing option but its own: the first
// other word after its argument, or null.
const char *foreign_trailing_word(const Operation &operation, int argc, char **argv) {
    if (operation.why_own_options_only == nullptr) return nullptr;
    for (int i = velm::cli::operation_words(operation); i < argc; ++i) {
        if (!velm::cli::takes_own_option(operation, argv[i])) return argv[i];
    }
    return nullptr;
}

}  // namespace

int velm_command_failure(velm_status code) { return fail(code); }

void velm_say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    // One line: the formats are plain words, so escaping the whole line
    // escapes what its arguments brought and keeps its own line end.
    bool ends_line = !line.empty() && line.back() == '\n';
    if (ends_line) line.pop_back();
    std::fflush(stdout);
    std::fputs((velm::text::hex_escape(line) + (ends_line ? "\n" : "")).c_str(), stderr);
}

std::string velm_command_version() { return VELM_COMMAND_VERSION_TEXT; }

int velm_main(int argc, char **argv) {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // like a full disk, rather than kill velm half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        velm_print_usage();
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    const Operation *operation = velm::cli::find_operation(argv[1]);
    // Before peeling: -ML may already have something to say.
    if (operation != nullptr) direct_output(*operation);

    int count = argc;
    std::span<const char *const> own_options;
    if (operation != nullptr) own_options = operation->own_options;
    if (peel_trailing_options(argv, count, own_options) != PeelResult::ok) return usage_error();
    // -json after an operation that takes it: its output is a document.
    if (g_json_flag == 1) direct_output(Operation{.output = Output::data});
    if (count < 2) {
        velm_print_usage();
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (g_RXM_name_flag == 1 && g_legacy_flag == 0) {
        std::fprintf(command_stream,
                     "NO -legacy command found!\n-sys_RXM_cfg should be used only after -legacy command.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }

    if (operation == nullptr) {
        int status = fail(VELM_ERR_COMMAND_NOT_SUPPORT);
        velm_say("velm: unknown operation \"%s\" (velm --help lists them)\n", argv[1]);
        return status;
    }
    const Operation *owner = nullptr;
    if (const char *option = misplaced_own_option(*operation, &owner); option != nullptr) {
        std::fprintf(command_stream, "%s should be used only after %s %s.\n", option, owner->word,
                     owner->argument_name);
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (velm_naming_scheme_known(g_naming_scheme) == 0) {
        std::fprintf(command_stream, "-naming_scheme takes a naming scheme this velm knows: 1.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    int words = velm::cli::operation_words(*operation);
    if (count < words || count > words + operation->optional_words) return wrong_word_count(*operation, count, argv);
    Invocation invocation{.argument = count > 2 ? argv[2] : nullptr, .argc = argc, .argv = argv, .words = count};
    if (operation->trailing_options_unused) return run(*operation, invocation);
    if (g_diag == 1 && g_dmi_dump == 1) {
        std::fprintf(command_stream, "-diag and -dmi_dump both name the SMBIOS data: give one of them.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (PipedInputFile piped = find_piped_input_file(); piped.option != nullptr) {
        std::fprintf(command_stream,
                     "Error: %s %s is %s, not a file. velm reads its input files only from regular files.\n",
                     piped.option, velm::text::hex_escape(piped.path).c_str(), piped.kind);
        return fail(VELM_ERR_OPEN_FILE);
    }
    // Over another machine: held (a capture unpacked) until the run ends.
    velm::capture::MachineRoot machine;
    if (g_root_flag == 1) {
        int status = machine.take_root_option(g_root_name, operation->brings_machine, command_stream,
                                              velm_fprint_error_message);
        if (status != 0) return status;
    }
    if (const char *word = foreign_trailing_word(*operation, argc, argv); word != nullptr) {
        std::fprintf(command_stream, "%s takes no option but %s: %s.\n", operation->word, operation->own_options[0],
                     operation->why_own_options_only);
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    return machine.finish(run(*operation, invocation));
}
