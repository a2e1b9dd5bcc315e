/*
 * Holds the output state shared by the whole process: two switches, the destination stream and the
 * last error line. An error line is recorded first and then printed if its switch is set. The
 * debug writer tests no switch itself, since debug_line does so before it formats anything.
 */
#include "text/messages.h"

#include <cstdio>
#include <cstring>

#include <string>
#include <string_view>

#include "text/bounded_copy.h"
#include "text/escape.h"

int32_t g_error_message_open = 1;
int32_t g_debug_message_open = 0;

namespace velm {

namespace {
FILE *message_stream = nullptr;  // null: standard output
FILE *stream() { return message_stream != nullptr ? message_stream : stdout; }
char last_error[1024];
}  // namespace

void set_message_stream(FILE *to) { message_stream = to; }

// The record is cut to the 1023 bytes that last_error can hold, while the printed line stays
// whole.
void put_error_line(const std::string &text) {
    // Kept escaped as printed, for the audit that reports why an open failed.
    text::copy_text(last_error, text.size() > 0 && text.back() == '\n' ? std::string_view(text).substr(0, text.size() - 1)
                                                                       : std::string_view(text));
    if (g_error_message_open != 0) std::fwrite(text.data(), 1, text.size(), stream());
}

// Points into the one shared buffer, so the next error line or forget_error_line changes what the
// caller sees.
const char *last_error_line() { return last_error; }

void forget_error_line() { last_error[0] = '\0'; }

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
    // An unknown level leaves the debug switch as it was.
    default:
        // Forced on first, so the complaint itself is always seen.
        g_error_message_open = 1;
        velm::error_line("Error: Parameter msg_level out of range.\n");
        return VELM_ERR_PARAM_OUT_OF_BOUND;
    }
}
