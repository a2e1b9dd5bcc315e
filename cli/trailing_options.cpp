#include "cli/trailing_options.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/velm.h"
#include "libvelm.h"
#include "text/bounded_copy.h"

int32_t g_rename_flag = 0;
int32_t g_root_flag = 0;
char g_root_name[VELM_FILE_NAME_SIZE] = "";
int32_t g_compare_flag = 0;
int32_t g_json_flag = 0;
int32_t g_vfs_flag = 0;

namespace {

// In the order in which one pass tests them.
const TrailingOption kOptions[] = {
    {.word = "-config", .words = 2, .flag = &g_config_flag, .file_names = {g_config_file_name, nullptr}, .values = "file"},
    {.word = "-legacy", .words = 1, .flag = &g_legacy_flag, .file_names = {}},
    {.word = "-F", .words = 1, .flag = &g_force_flag, .file_names = {}},
    {.word = "-sys_RXM_cfg", .words = 2, .flag = &g_RXM_name_flag, .file_names = {g_RXM_name_file_name, nullptr},
     .values = "file"},
    {.word = "-smbios_cfg", .words = 2, .flag = &g_smbios_flag, .file_names = {g_smbios_file_name, nullptr},
     .values = "file"},
    {.word = "-sort_slotname", .words = 1, .flag = &g_sort_slotname, .file_names = {}},
    {.word = "-vm", .words = 1, .flag = &g_vm_bypass, .file_names = {}},
    {.word = "-diag", .words = 3, .flag = &g_diag, .file_names = {g_entry_point_file, g_dmi_file}, .values = "file file"},
    {.word = "-ML", .words = 2, .flag = nullptr, .file_names = {}, .values = "level"},
    {.word = "-novlan", .words = 1, .flag = &g_novlan, .file_names = {}},
    {.word = "-rename", .words = 1, .flag = &g_rename_flag, .file_names = {}, .operation_only = true},
    {.word = "-dmi_dump", .words = 2, .flag = &g_dmi_dump, .file_names = {g_dmi_dump_file, nullptr}, .values = "file"},
    {.word = "-root", .words = 2, .flag = &g_root_flag, .file_names = {g_root_name, nullptr}, .library_input = false,
     .values = "file"},
    {.word = "-compare", .words = 1, .flag = &g_compare_flag, .file_names = {}, .operation_only = true},
    {.word = "-json", .words = 1, .flag = &g_json_flag, .file_names = {}, .operation_only = true,
     .peeled_only_for_owner = true},
    {.word = "-vfs", .words = 1, .flag = &g_vfs_flag, .file_names = {}, .operation_only = true},
    {.word = "-naming_scheme", .words = 2, .flag = nullptr, .file_names = {}, .values = "scheme",
     .number = &g_naming_scheme},
};

// The leading decimal integer of a word, 0 if it has none; values outside
// int32_t become its extremes, which no message level accepts either.
int32_t leading_integer(const char *word) {
    long value = std::strtol(word, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A value of digits alone, at most four of them; -1 for anything else.
int32_t decimal_value(const char *word) {
    size_t length = std::strlen(word);
    if (length == 0 || length > 4 || std::strspn(word, "0123456789") != length) return -1;
    return static_cast<int32_t>(std::strtol(word, nullptr, 10));
}

// -ML's value: a level of 0 to 2. Any other word still sets a level, the one
// the library then uses (its leading integer; a level out of range leaves
// the errors on), and a line on standard error says which: the library's
// own complaint, where it makes one, stays where it always was.
void set_message_level(const char *word) {
    char *end = nullptr;
    std::strtol(word, &end, 10);
    bool number = end != word && *end == '\0';
    velm_status rc = velm_set_message_level(leading_integer(word));
    if (number && rc == VELM_OK) return;
    int used = g_debug_message_open != 0 ? 2 : g_error_message_open != 0 ? 1 : 0;
    if (number) {
        velm_say("velm: -ML %s is out of range (0 to 2): message level %d used\n", word, used);
    } else {
        velm_say("velm: -ML \"%s\" is not a number: message level %d used\n", word, used);
    }
}

}  // namespace

std::span<const TrailingOption> trailing_options() { return kOptions; }

namespace {

bool named_in(std::span<const char *const> words, const char *word) {
    for (const char *own : words) {
        if (own != nullptr && std::strcmp(own, word) == 0) return true;
    }
    return false;
}

}  // namespace

PeelResult peel_trailing_options(char **argv, int &count, std::span<const char *const> own_options) {
    bool matched = true;
    while (matched) {
        matched = false;
        for (const TrailingOption &option : kOptions) {
            int at = count - option.words;
            if (at < 1 || std::strcmp(argv[at], option.word) != 0) continue;
            // Never the operation word itself.
            if (option.peeled_only_for_owner && (at < 2 || !named_in(own_options, option.word))) continue;
            char **values = argv + at + 1;
            // A cut path could name another file: refuse it instead.
            for (int v = 0; v < option.words - 1; ++v) {
                if (option.file_names[v] != nullptr && std::strlen(values[v]) >= VELM_FILE_NAME_SIZE) {
                    return PeelResult::file_name_too_long;
                }
            }
            for (int v = 0; v < option.words - 1; ++v) {
                if (option.file_names[v] != nullptr) {
                    velm::text::copy_text(option.file_names[v], VELM_FILE_NAME_SIZE, values[v]);
                }
            }
            if (option.flag != nullptr) {
                *option.flag = 1;
            } else if (option.number != nullptr) {
                *option.number = decimal_value(values[0]);
            } else {
                set_message_level(values[0]);  // its result does not stop the run
            }
            count = at;
            matched = true;
        }
    }
    return PeelResult::ok;
}

PipedInputFile find_piped_input_file() {
    for (const TrailingOption &option : kOptions) {
        if (option.flag == nullptr || *option.flag == 0) continue;
        for (const char *path : option.file_names) {
            struct stat st{};
            // stat, not open: opening a FIFO for reading waits for a writer.
            if (path == nullptr || stat(path, &st) != 0) continue;
            if (S_ISFIFO(st.st_mode)) return {option.word, path, "a pipe"};
            if (S_ISSOCK(st.st_mode)) return {option.word, path, "a socket"};
        }
    }
    return {};
}

std::vector<NamedInputFile> named_input_files() {
    std::vector<NamedInputFile> files;
    for (const TrailingOption &option : kOptions) {
        if (!option.library_input || option.flag == nullptr || *option.flag == 0) continue;
        for (int v = 0; v < 2; ++v) {
            if (option.file_names[v] != nullptr) files.push_back({option.word, v, option.words - 1, option.file_names[v]});
        }
    }
    return files;
}
