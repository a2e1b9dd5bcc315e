/*
 * Binds each operation word of the command line to a small function that runs it, through a
 * constant table searched from top to bottom. The dispatcher looks up argv[1] here, takes from the
 * row the word count, the options allowed, who opens the library and where lines go, then calls
 * the row's function with an Invocation. Functions of Opens::once rows run between the
 * dispatcher's open and close and hand back a library status; those of the other rows hand back a
 * finished exit status. Values of trailing options do not travel in the Invocation but in globals
 * set by the peeling beforehand.
 */
#include "cli/operations.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/appliance/commands.h"
#include "cli/capture_commands.h"
#include "cli/trailing_options.h"
#include "cli/velm.h"
#include "libvelm.h"
#include "lifecycle/version_numbers.h"
#include "modules/catalogue.h"
#include "report/terminal_report.h"

namespace velm::cli {

namespace {

int print_version(const Invocation &) {
    uint8_t major = 0;
    uint8_t minor = 0;
    velm_status rc = velm_get_lib_version(&major, &minor);
    if (rc != VELM_OK) {
        std::printf("Error: get version fail\n");
        // The dispatcher passes this row's result on unchanged as the exit status, so the error
        // line and the conversion have to happen here.
        return velm_command_failure(rc);
    }
    std::printf("libvelm version: %02d.%02d\n", major, minor);
    std::printf("velm version: %02d.%02d\n", VELM_COMMAND_VERSION_MAJOR, VELM_COMMAND_VERSION_MINOR);
    return 0;
}

int print_help(const Invocation &) {
    velm_print_usage();
    return 0;
}

// The catalogue is built in, so listing it needs no scan of the machine.
int print_catalogue(const Invocation &) {
    print_catalogue_listing();
    return 0;
}

// The three filters are interface, feature and PCI address; with all of them null, nothing is
// filtered out.
int list_all(const Invocation &) { return velm_print_scan_result(nullptr, nullptr, nullptr); }
int list_feature(const Invocation &in) { return velm_print_scan_result(nullptr, in.argument, nullptr); }
// -d and -p: an empty table and status 0 when nothing matches, as ever, and
// a line on standard error that says what was not found.
int list_interface(const Invocation &in) {
    uint32_t rows = 0;
    velm_status rc = velm::report::print_scan_result(stdout, in.argument, nullptr, nullptr, &rows);
    // Only for a scan that succeeded: a failed one gets its error line from the dispatcher. The
    // status stays VELM_OK, so the library is still closed and the exit status is 0.
    if (rc == VELM_OK && rows == 0) velm_say("velm: no interface \"%s\" (velm -a lists them)\n", in.argument);
    return rc;
}
int list_pci_address(const Invocation &in) {
    // The report upper-cases the address it is given: say it as the user wrote it.
    std::string given = in.argument;
    uint32_t rows = 0;
    velm_status rc = velm::report::print_scan_result(stdout, nullptr, nullptr, in.argument, &rows);
    if (rc == VELM_OK && rows == 0) velm_say("velm: no port at PCI address \"%s\" (velm -a lists them)\n", given.c_str());
    return rc;
}
int write_report(const Invocation &in) { return velm_fprint_scan_result(in.argument); }
int write_morsk_cfg(const Invocation &) { return velm_output_morsk_cfg(); }
int print_system_info(const Invocation &) { return velm_print_system_info(); }
int print_json(const Invocation &) {
    return velm_print_json_report(VELM_COMMAND_VERSION_MAJOR, VELM_COMMAND_VERSION_MINOR);
}
int print_udev_properties(const Invocation &in) { return velm_print_udev_properties(in.argument); }
int write_link_files(const Invocation &in) {
    // Both flags can be nonzero only under -link, since the dispatcher refuses them after an
    // operation whose row does not name them.
    return velm_write_link_files_vfs(in.argument, g_rename_flag, g_vfs_flag);
}
int print_ip_batch(const Invocation &) { return velm_print_ip_batch(); }

// 0 without errors and warnings, 1 with any.
int check_slot_data(const Invocation &) {
    uint32_t problems = 0;
    velm_status rc = velm_print_check_report(&problems);
    // Closed only after a successful report. A close that fails replaces the status, and then the
    // failure is reported even if problems were counted.
    if (rc == VELM_OK) rc = velm_close();
    if (rc != VELM_OK) return velm_command_failure(rc);
    // The count itself would not do as an exit status, of which only the low eight bits survive:
    // 256 problems would read as 0.
    return problems > 0 ? 1 : 0;
}

// Opens the library itself, as -check does, so that the finding counts are
// -check's; the library's lines go to standard error, and so do the
// command's: with "-" standard output holds the exposition alone.
int write_metrics(const Invocation &in) {
    velm_status rc = velm_write_metrics(in.argument);
    // The dispatcher prints these only for Opens::once rows. Standing before the status test, the
    // call is made on success and on failure alike.
    velm_print_failure_reasons(stderr);
    if (rc == VELM_OK) rc = velm_close();
    if (rc != VELM_OK) return velm_command_failure(rc);
    return 0;
}

// Passes argc, not words, so the trailing options already peeled are still in the line the capture
// is given.
int capture(const Invocation &in) { return velm_capture_command(in.argument, in.argc, in.argv); }
int replay(const Invocation &in) { return velm_replay_command(in.argument, in.argc, in.argv); }
int watch(const Invocation &in) { return velm_watch_command(in.argument, in.words, in.argv); }
// words is 3, or 4 when the optional word follows the port as argv[3]; the dispatcher has refused
// any other count.
int identify(const Invocation &in) { return velm_identify_command(in.argument, in.words, in.argv); }
int verify(const Invocation &in) { return velm_verify_command(in.argument, in.words, in.argv); }

// Fields a row leaves out keep Operation's defaults: no argument, Opens::once, Output::text.
// Changing a row's opens also changes how its function's result is read, library status or exit
// status, so the two must change together.
constexpr Operation kOperations[] = {
    {.word = "-a", .run = list_all},
    {.word = "-d", .argument = Argument::interface, .run = list_interface},
    {.word = "-f", .argument = Argument::feature, .run = list_feature},
    {.word = "-p", .argument = Argument::pci, .run = list_pci_address},
    {.word = "-o", .argument = Argument::file, .run = write_report},
    {.word = "-morsk.cfg", .run = write_morsk_cfg},
    {.word = "-sysinfo", .run = print_system_info},
    {.word = "-support", .opens = Opens::not_at_all, .run = print_catalogue},
    {.word = "-json", .output = Output::data, .run = print_json},
    {.word = "-check", .opens = Opens::itself, .output = Output::document, .run = check_slot_data},
    {.word = "-metrics", .argument = Argument::file, .opens = Opens::itself, .output = Output::data, .run = write_metrics},
    {.word = "-udev", .argument = Argument::interface, .output = Output::data, .run = print_udev_properties},
    {.word = "-link",
     .argument = Argument::directory,
     .argument_name = "<directory>",
     .output = Output::document,
     .own_options = {"-rename", "-vfs"},
     .run = write_link_files},
    {.word = "-ipbatch", .output = Output::document, .run = print_ip_batch},
    {.word = "-capture", .argument = Argument::file, .opens = Opens::itself, .run = capture},
    {.word = "-replay",
     .argument = Argument::file,
     .argument_name = "<capture file>",
     .opens = Opens::itself,
     .own_options = {"-compare"},
     .why_own_options_only = "the capture holds the rest",
     .brings_machine = true,
     .run = replay},
    {.word = "-watch", .opens = Opens::itself, .own_options = {"-json"}, .run = watch},
    {.word = "-identify",
     .argument = Argument::port,
     .argument_name = "<port>",
     .opens = Opens::itself,
     .optional_words = 1,
     .run = identify},
    {.word = "-verify",
     .argument = Argument::file,
     .argument_name = "<reference>",
     .opens = Opens::itself,
     .own_options = {"-json"},
     .run = verify},
    {.word = "-V", .opens = Opens::not_at_all, .trailing_options_unused = true, .run = print_version},
    {.word = "--version", .opens = Opens::not_at_all, .trailing_options_unused = true, .run = print_version},
    {.word = "-h", .opens = Opens::not_at_all, .trailing_options_unused = true, .run = print_help},
    {.word = "--help", .opens = Opens::not_at_all, .trailing_options_unused = true, .run = print_help},
};

}  // namespace

std::span<const Operation> operations() { return kOperations; }

// The match is exact and case-sensitive: "-V" finds a row, "-v" gives null. The pointer refers to
// the static table and stays valid for the whole run.
const Operation *find_operation(const char *word) {
    for (const Operation &operation : kOperations) {
        if (std::strcmp(word, operation.word) == 0) return &operation;
    }
    return nullptr;
}

bool takes_own_option(const Operation &operation, const char *word) {
    for (const char *own : operation.own_options) {
        // Unused slots are null and must be skipped before strcmp: -replay fills one of its two,
        // -a neither.
        if (own != nullptr && std::strcmp(own, word) == 0) return true;
    }
    return false;
}

// "velm -a" makes 2, "velm -d eth0" makes 3. The result also serves the dispatcher as the index in
// argv of the first word past the argument.
int operation_words(const Operation &operation) { return operation.argument == Argument::none ? 2 : 3; }

}  // namespace velm::cli
