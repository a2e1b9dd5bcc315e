#include "text/messages.h"

#include <cstdio>
#include <cstring>

#include <string>
#include <string_view>

#include "text/escape.h"

int32_t g_error_message_open = 1;
int32_t g_debug_message_open = 0;

namespace velm {

namespace {
FILE *message_stream = nullptr;  // null: standard output
FILE *stream() { return message_stream != nullptr ? message_stream : stdout; }
}  // namespace

void set_message_stream(FILE *to) { message_stream = to; }

std::string put_error_line(const std::string &text) {
    if (g_error_message_open != 0) std::fwrite(text.data(), 1, text.size(), stream());
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    return text;
}

void put_debug_line(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stream()); }

}  // namespace velm

extern "C" velm_status velm_set_message_level(int32_t level) {
    switch (level) {
    case 0:
        g_error_message_open = 0;
        g_debug_message_open = 0;
        return VELM_OK;
    case 1:
        g_error_message_open = 1;
        g_debug_message_open = 0;
        return VELM_OK;
    case 2:
        g_error_message_open = 1;
        g_debug_message_open = 1;
        return VELM_OK;
    default:
        // Forced on first, so the complaint itself is always seen.
        g_error_message_open = 1;
        velm::error_line("Error: Parameter msg_level out of range.\n");
        return VELM_ERR_PARAM_OUT_OF_BOUND;
    }
}
