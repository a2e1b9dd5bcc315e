#include "cli/velm.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/appliance/commands.h"
#include "cli/capture/commands.h"
#include "cli/capture/machine_root.h"
#include "cli/trailing_options.h"
#include "libvelm.h"
#include "modules/catalogue.h"
#include "text/escape.h"
#include "text/messages.h"

namespace {

constexpr int kCommandMajor = 1;
constexpr int kCommandMinor = 38;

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

int print_version() {
    uint8_t major = 0;
    uint8_t minor = 0;
    velm_status rc = velm_get_lib_version(&major, &minor);
    if (rc != VELM_OK) {
        std::printf("Error: get version fail\n");
        return fail(rc);
    }
    std::printf("libvelm version: %02d.%02d\n", major, minor);
    std::printf("velm version: %02d.%02d\n", kCommandMajor, kCommandMinor);
    return 0;
}

struct Operation {
    const char *word = nullptr;
    int words = 0;  // the exact number of words left after peeling
    velm_status (*run)(char *argument) = nullptr;
    // Its standard output is a document for programs: the library's own
    // lines (warnings, -ML traces) go to standard error instead.
    bool document = false;
    // Its standard output holds nothing but data, not even the command's
    // usage text or error line (udev imports every line it prints).
    bool data_only = false;
    // Takes -rename and -vfs.
    bool renames = false;
    // Set for an operation that runs by itself, opening the library only if
    // it needs the machine, and gives its own exit status; `run` is then
    // unused. The others run between velm_open and velm_close.
    int (*run_whole)() = nullptr;
    // Answered by the command alone, without the library: no run then.
    int (*answer)() = nullptr;
    // Takes -compare.
    bool compares = false;
    // Runs the whole command itself, library operations and all: its
    // argument and the words of the line in, the exit status out.
    int (*command)(char *argument, int argc, char **argv) = nullptr;
    // Takes -json: its output as JSON, a document for programs.
    bool takes_json = false;
    // Words it may take beyond `words`, each optional.
    int more_words = 0;
    // Its `command` gets the number of words left after peeling, not all.
    bool peeled_count = false;
};

velm_status list_all(char *) { return velm_print_scan_result(nullptr, nullptr, nullptr); }
velm_status list_interface(char *name) { return velm_print_scan_result(name, nullptr, nullptr); }
velm_status list_feature(char *feature) { return velm_print_scan_result(nullptr, feature, nullptr); }
velm_status list_pci_address(char *address) { return velm_print_scan_result(nullptr, nullptr, address); }
velm_status write_report(char *path) { return velm_fprint_scan_result(path); }
velm_status write_morsk_cfg(char *) { return velm_output_morsk_cfg(); }
velm_status print_system_info(char *) { return velm_print_system_info(); }
// The catalogue is built in, so listing it needs no scan of the machine.
int print_catalogue() {
    device_mapping_init();
    print_catalogue_listing();
    return 0;
}
velm_status print_json(char *) { return velm_print_json_report(kCommandMajor, kCommandMinor); }
velm_status print_udev_properties(char *name) { return velm_print_udev_properties(name); }
velm_status write_link_files(char *directory) {
    return velm_write_link_files_vfs(directory, g_rename_flag, g_vfs_flag);
}
velm_status print_ip_batch(char *) { return velm_print_ip_batch(); }

// 0 without errors and warnings, 1 with any.
int check_slot_data() {
    uint32_t problems = 0;
    velm_status rc = velm_print_check_report(&problems);
    if (rc != VELM_OK) return fail(rc);
    rc = velm_close();
    if (rc != VELM_OK) return fail(rc);
    return problems > 0 ? 1 : 0;
}

// Opens the library itself, as -check does, so that the finding counts are
// -check's; the library's lines go to standard error, and with "-" so do
// the command's: standard output holds the exposition alone.
int write_metrics(char *path, int, char **) {
    velm_status rc = velm_write_metrics(path);
    velm_print_failure_reasons(stderr);
    if (rc != VELM_OK) return fail(rc);
    rc = velm_close();
    if (rc != VELM_OK) return fail(rc);
    return 0;
}

int print_help() {
    velm_print_usage();
    return 0;
}

const Operation kOperations[] = {
    {.word = "-V", .words = 2, .answer = print_version},
    {.word = "--version", .words = 2, .answer = print_version},
    {.word = "-h", .words = 2, .answer = print_help},
    {.word = "--help", .words = 2, .answer = print_help},
    {.word = "-a", .words = 2, .run = list_all},
    {.word = "-d", .words = 3, .run = list_interface},
    {.word = "-f", .words = 3, .run = list_feature},
    {.word = "-p", .words = 3, .run = list_pci_address},
    {.word = "-o", .words = 3, .run = write_report},
    {.word = "-morsk.cfg", .words = 2, .run = write_morsk_cfg},
    {.word = "-sysinfo", .words = 2, .run = print_system_info},
    {.word = "-support", .words = 2, .run_whole = print_catalogue},
    {.word = "-json", .words = 2, .run = print_json, .document = true},
    {.word = "-udev", .words = 3, .run = print_udev_properties, .document = true, .data_only = true},
    {.word = "-link", .words = 3, .run = write_link_files, .document = true, .renames = true},
    {.word = "-ipbatch", .words = 2, .run = print_ip_batch, .document = true},
    {.word = "-check", .words = 2, .document = true, .run_whole = check_slot_data},
    {.word = "-metrics", .words = 3, .document = true, .data_only = true, .command = write_metrics},
    {.word = "-capture", .words = 3, .command = velm_capture_command},
    {.word = "-replay", .words = 3, .compares = true, .command = velm_replay_command},
    {.word = "-verify", .words = 3, .command = velm_verify_command, .takes_json = true,
     .peeled_count = true},
    {.word = "-watch", .words = 2, .command = velm_watch_command, .takes_json = true,
     .peeled_count = true},
    {.word = "-identify", .words = 3, .command = velm_identify_command, .more_words = 1,
     .peeled_count = true},
};

const Operation *find_operation(const char *word) {
    for (const Operation &operation : kOperations) {
        if (std::strcmp(word, operation.word) == 0) return &operation;
    }
    return nullptr;
}

int run_operation(const Operation &operation, char *argument) {
    velm_status rc = velm_open();
    if (rc == VELM_OK) rc = operation.run(argument);
    velm_print_failure_reasons(stderr);
    if (rc != VELM_OK) return fail(rc);
    rc = velm_close();
    if (rc != VELM_OK) velm_print_error_message(rc);
    return exit_status(rc);
}

}  // namespace

std::string velm_command_version() {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d", kCommandMajor, kCommandMinor);
    return text;
}

int velm_run_operation(const char *word, char *argument) {
    const Operation *operation = find_operation(word);
    if (operation == nullptr || (operation->run == nullptr && operation->run_whole == nullptr)) {
        return fail(VELM_ERR_COMMAND_NOT_SUPPORT);
    }
    velm::set_message_stream(operation->document ? stderr : nullptr);
    int status = operation->run_whole != nullptr ? operation->run_whole() : run_operation(*operation, argument);
    velm::set_message_stream(nullptr);
    return status;
}

int velm_main(int argc, char **argv) {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // like a full disk, rather than kill velm half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        velm_print_usage();
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    const char *operation_word = argv[1];
    const Operation *operation = find_operation(operation_word);
    // Before peeling: -ML may already have something to say.
    if (operation != nullptr && operation->document) velm::set_message_stream(stderr);
    if (operation != nullptr && operation->data_only) command_stream = stderr;

    int count = argc;
    bool takes_json = operation != nullptr && operation->takes_json;
    if (peel_trailing_options(argv, count, takes_json) != PeelResult::ok) return usage_error();
    if (g_json_flag == 1) velm::set_message_stream(stderr);
    if (count < 2) {
        velm_print_usage();
        return exit_status(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (g_RXM_name_flag == 1 && g_legacy_flag == 0) {
        std::printf("NO -legacy command found!\n-sys_RXM_cfg should be used only after -legacy command.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }

    if (operation == nullptr) return fail(VELM_ERR_COMMAND_NOT_SUPPORT);
    if (g_rename_flag == 1 && !operation->renames) {
        std::fprintf(command_stream, "-rename should be used only after -link <directory>.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (g_vfs_flag == 1 && !operation->renames) {
        std::fprintf(command_stream, "-vfs should be used only after -link <directory>.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (velm_naming_scheme_known(g_naming_scheme) == 0) {
        std::fprintf(command_stream, "-naming_scheme takes a naming scheme this velm knows: 1.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (g_compare_flag == 1 && !operation->compares) {
        std::fprintf(command_stream, "-compare should be used only after -replay <capture file>.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (count < operation->words || count > operation->words + operation->more_words) return usage_error();
    if (operation->answer != nullptr) return operation->answer();
    if (g_diag == 1 && g_dmi_dump == 1) {
        std::fprintf(command_stream, "-diag and -dmi_dump both name the SMBIOS data: give one of them.\n");
        return fail(VELM_ERR_PARAM_OUT_OF_BOUND);
    }
    if (PipedInputFile piped = find_piped_input_file(); piped.option != nullptr) {
        std::printf("Error: %s %s is %s, not a file. velm reads its input files only from regular files.\n",
                    piped.option, velm::text::hex_escape(piped.path).c_str(), piped.kind);
        return fail(VELM_ERR_OPEN_FILE);
    }
    // Over another machine: held (a capture unpacked) until the run ends.
    velm::capture::MachineRoot machine;
    if (g_root_flag == 1) {
        int status = machine.take_root_option(g_root_name, operation->command == velm_replay_command, command_stream);
        if (status != 0) return status;
    }
    if (operation->command != nullptr) return operation->command(argv[2], operation->peeled_count ? count : argc, argv);
    if (operation->run_whole != nullptr) return operation->run_whole();
    return run_operation(*operation, count > 2 ? argv[2] : nullptr);
}
