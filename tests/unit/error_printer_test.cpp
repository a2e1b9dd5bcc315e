/*
 * Checks the one line that velm_print_error_message writes to stdout for a given code. Each case
 * pairs a code with the exact text, line feed included: known codes print their macro name and
 * byte value, the others a generic line with the byte.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli/velm.h"
#include "harness/capture_stdout.h"
#include "libvelm.h"

namespace {

struct ErrorCase {
    int code;
    const char *line;
};

// Names a failing case by its code in decimal, so 0x98 shows as "code 152".
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << "code " << c.code; }

class ErrorLine : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorLine, IsPrintedWhateverTheMessageLevel) {
    // With error messages switched off the line must still appear. The flag is global and this
    // fixture does not reset it, so it is set back to 1 before the comparison, leaving later tests
    // in this process with messages on.
    g_error_message_open = 0;
    std::string out = velm::test::capture_stdout([] { velm_print_error_message(GetParam().code); });
    g_error_message_open = 1;
    EXPECT_EQ(out, GetParam().line);
}

// A code is reduced to its low byte before it is looked up: 0x180 & 0xFF is 0x80, which prints as
// VELM_ERR_OPEN_FILE. Codes without a name, such as 0x82 between two named neighbours, print that
// byte as two hex digits, so 0 gives 0x00.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorLine,
    ::testing::Values(ErrorCase{VELM_ERR_OPEN_FILE, "Error: VELM_ERR_OPEN_FILE (0x80)\n"},
                      ErrorCase{VELM_ERR_CONF_FILE_FORMAT, "Error: VELM_ERR_CONF_FILE_FORMAT (0x81)\n"},
                      ErrorCase{VELM_ERR_CLOSE_FILE, "Error: VELM_ERR_CLOSE_FILE (0x83)\n"},
                      ErrorCase{VELM_ERR_CLOSE, "Error: VELM_ERR_CLOSE (0x88)\n"},
                      ErrorCase{VELM_ERR_DATA_FORMAT, "Error: VELM_ERR_DATA_FORMAT (0x8c)\n"},
                      ErrorCase{VELM_ERR_SMBIOS_CHECKSUM, "Error: VELM_ERR_SMBIOS_CHECKSUM (0x92)\n"},
                      ErrorCase{VELM_ERR_PARAM_OUT_OF_BOUND, "Error: VELM_ERR_PARAM_OUT_OF_BOUND (0x93)\n"},
                      ErrorCase{VELM_ERR_PARAM_NULL_POINTER, "Error: VELM_ERR_PARAM_NULL_POINTER (0x94)\n"},
                      ErrorCase{VELM_ERR_INIT, "Error: VELM_ERR_INIT (0x95)\n"},
                      ErrorCase{VELM_ERR_COMMAND_NOT_SUPPORT, "Error: VELM_ERR_COMMAND_NOT_SUPPORT (0x96)\n"},
                      ErrorCase{VELM_ERR_MMAP, "Error: VELM_ERR_MMAP (0x97)\n"},
                      ErrorCase{VELM_ERR_OPEN_DIR, "Error: VELM_ERR_OPEN_DIR (0x98)\n"},
                      ErrorCase{VELM_ERR_NIC_NOT_EXIST, "Error: VELM_ERR_NIC_NOT_EXIST (0x99)\n"},
                      ErrorCase{VELM_ERR_SMBIOS_DATA_FORMAT_WRONG, "Error: VELM_ERR_SMBIOS_DATA_FORMAT_WRONG (0x9a)\n"},
                      // The positive byte value names the same code.
                      ErrorCase{0x98, "Error: VELM_ERR_OPEN_DIR (0x98)\n"},
                      // Only the low 8 bits count.
                      ErrorCase{0x180, "Error: VELM_ERR_OPEN_FILE (0x80)\n"},
                      ErrorCase{0x91, "Unknown error code (0x91)\n"},
                      ErrorCase{0xFF, "Unknown error code (0xff)\n"},
                      ErrorCase{0x82, "Unknown error code (0x82)\n"},
                      ErrorCase{0, "Unknown error code (0x00)\n"}));

}  // namespace
