/*
 * Turns the library's status codes into one-line error messages. The low byte of a code is looked
 * up in a fixed table, and a byte without a row still gets a line with its number.
 */
#include <cstdio>

#include "cli/velm.h"

namespace {

struct ErrorName {
    unsigned code;
    const char *name;
};

constexpr ErrorName kErrorNames[] = {
    {0x80, "VELM_ERR_OPEN_FILE"},
    {0x81, "VELM_ERR_CONF_FILE_FORMAT"},
    {0x83, "VELM_ERR_CLOSE_FILE"},
    {0x88, "VELM_ERR_CLOSE"},
    {0x8C, "VELM_ERR_DATA_FORMAT"},
    {0x92, "VELM_ERR_SMBIOS_CHECKSUM"},
    {0x93, "VELM_ERR_PARAM_OUT_OF_BOUND"},
    {0x94, "VELM_ERR_PARAM_NULL_POINTER"},
    {0x95, "VELM_ERR_INIT"},
    {0x96, "VELM_ERR_COMMAND_NOT_SUPPORT"},
    {0x97, "VELM_ERR_MMAP"},
    {0x98, "VELM_ERR_OPEN_DIR"},
    {0x99, "VELM_ERR_NIC_NOT_EXIST"},
    {0x9A, "VELM_ERR_SMBIOS_DATA_FORMAT_WRONG"},
};

}  // namespace

void velm_fprint_error_message(FILE *out, int code) {
    // Only the low byte counts, so a negative status works too: -128 becomes 0x80 and prints
    // VELM_ERR_OPEN_FILE, while 0 has no row and prints as unknown.
    unsigned byte = static_cast<unsigned>(code) & 0xFFu;
    for (const ErrorName &entry : kErrorNames) {
        if (entry.code == byte) {
            std::fprintf(out, "Error: %s (0x%02x)\n", entry.name, byte);
            return;
        }
    }
    std::fprintf(out, "Unknown error code (0x%02x)\n", byte);
}

void velm_print_error_message(int code) { velm_fprint_error_message(stdout, code); }
