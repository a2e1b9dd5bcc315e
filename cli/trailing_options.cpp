#include "cli/trailing_options.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "libvelm.h"
#include "text/bounded_copy.h"

int32_t g_rename_flag = 0;
int32_t g_root_flag = 0;
char g_root_name[VELM_FILE_NAME_SIZE] = "";
int32_t g_compare_flag = 0;
int32_t g_vfs_flag = 0;
int32_t g_json_flag = 0;

namespace {

struct TrailingOption {
    const char *word;
    int words;                  // the option word and its values
    int32_t *flag;              // set to 1; none for -ML, which sets the message level
    char *file_names[2];        // buffers for the values, in word order
    bool library_input = true;  // its files are the library's input, not where the machine is
    // Peeled only after an operation that takes it: elsewhere the word is
    // an operation of its own or a surplus word, as it always was.
    bool operation_option = false;
    int32_t *number = nullptr;  // set to its value, a decimal number (-1 for anything else)
};

// In the order in which one pass tests them.
const TrailingOption kOptions[] = {
    {"-config", 2, &g_config_flag, {g_config_file_name, nullptr}},
    {"-legacy", 1, &g_legacy_flag, {nullptr, nullptr}},
    {"-F", 1, &g_force_flag, {nullptr, nullptr}},
    {"-sys_RXM_cfg", 2, &g_RXM_name_flag, {g_RXM_name_file_name, nullptr}},
    {"-smbios_cfg", 2, &g_smbios_flag, {g_smbios_file_name, nullptr}},
    {"-sort_slotname", 1, &g_sort_slotname, {nullptr, nullptr}},
    {"-vm", 1, &g_vm_bypass, {nullptr, nullptr}},
    {"-diag", 3, &g_diag, {g_entry_point_file, g_dmi_file}},
    {"-ML", 2, nullptr, {nullptr, nullptr}},
    {"-novlan", 1, &g_novlan, {nullptr, nullptr}},
    {"-rename", 1, &g_rename_flag, {nullptr, nullptr}},
    {"-dmi_dump", 2, &g_dmi_dump, {g_dmi_dump_file, nullptr}},
    {"-root", 2, &g_root_flag, {g_root_name, nullptr}, false},
    {"-compare", 1, &g_compare_flag, {nullptr, nullptr}},
    {"-json", 1, &g_json_flag, {nullptr, nullptr}, true, true},
    {"-vfs", 1, &g_vfs_flag, {nullptr, nullptr}},
    {"-naming_scheme", 2, nullptr, {nullptr, nullptr}, true, false, &g_naming_scheme},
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

}  // namespace

PeelResult peel_trailing_options(char **argv, int &count, bool json_taken) {
    bool matched = true;
    while (matched) {
        matched = false;
        for (const TrailingOption &option : kOptions) {
            int at = count - option.words;
            if (at < 1 || std::strcmp(argv[at], option.word) != 0) continue;
            if (option.operation_option && (!json_taken || at < 2)) continue;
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
                velm_set_message_level(leading_integer(values[0]));  // its result does not stop the run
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
