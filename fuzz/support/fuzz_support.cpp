/*
 * Holds the plumbing the fuzz targets share: an input file kept in memory that is opened by path,
 * the process's one fake machine, a reset of the library's state, and checks over the slot and
 * port tables. A target does its setup once, then on each run rewrites the input, calls a reader
 * and may check the tables. A failed setup step throws, while a broken check prints its place and
 * aborts.
 */
#include "support/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "harness/reset_state.h"
#include "libvelm.h"
#include "tables/machine.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace velm::fuzz {

namespace {

// A text field holds what its fixed field in the output formats could: less
// than `size` bytes, no NUL among them.
bool fits(const std::string &text, size_t size = kNameSize) {
    // The bound is strict because the fixed field also needs its closing NUL: a text of kNameSize
    // - 1 bytes fits, one of kNameSize does not.
    return text.size() < size && text.find('\0') == std::string::npos;
}

}  // namespace

void check_failed(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

void quiet_stdout() {
    // For looking into one input: VELM_FUZZ_SHOW_OUTPUT=1 target INPUT.
    const char *show = std::getenv("VELM_FUZZ_SHOW_OUTPUT");
    if (show != nullptr && std::strcmp(show, "1") == 0) return;
    // Text still in the stdio buffer must go out before descriptor 1 changes, or it would end up
    // in /dev/null.
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) throw std::runtime_error("cannot send stdout to /dev/null");
    close(null);
}

InputFile::InputFile(const char *name) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    // The path leads to this process's own descriptor, so it works only as long as fd_ stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

void InputFile::write(const uint8_t *data, size_t size) { write_at(size, 0, data, size); }

void InputFile::write_at(uint64_t size, uint64_t offset, const uint8_t *data, size_t data_size) {
    // Truncating to 0 first drops the previous run's bytes.
    bool ok = ftruncate(fd_, 0) == 0 && ftruncate(fd_, static_cast<off_t>(size)) == 0;
    // The file is all zeros at this point. An empty input skips pwrite, as its data pointer may be
    // null.
    if (ok && data_size > 0) {
        // A short write counts as a failure, so no run goes on with half its input.
        ok = pwrite(fd_, data, data_size, static_cast<off_t>(offset)) == static_cast<ssize_t>(data_size);
    }
    if (!ok) throw std::runtime_error("cannot write the input file");
}

velm::test::FakeMachine &machine() {
    static velm::test::FakeMachine instance;
    return instance;
}

void reset_library(const std::string &root) {
    velm::test::reset_library_state();
    g_debug_message_open = 1;
    // The root comes after the reset, which would otherwise put it back to its start value.
    if (velm_set_system_root(root.c_str()) != VELM_OK) throw std::runtime_error("cannot set the system root");
}

void check_slot_table() {
    for (const smbios_slot_entry &slot : velm::current_machine().slots) {
        VELM_FUZZ_CHECK(slot.raw.size() <= kSlotRawSize);
        VELM_FUZZ_CHECK(fits(slot.slot_name));
        VELM_FUZZ_CHECK(fits(slot.source_slot_name));
        VELM_FUZZ_CHECK(fits(slot.module_model));
        VELM_FUZZ_CHECK(fits(slot.smbios_path));
        VELM_FUZZ_CHECK(slot.device_id_number <= kMaxSlotDeviceIds);
    }
}

void check_port_table() {
    for (const eth_device_entry &port : velm::current_machine().ports) {
        VELM_FUZZ_CHECK(fits(port.eth_name));
        VELM_FUZZ_CHECK(fits(port.slot_name));
        VELM_FUZZ_CHECK(fits(port.panel_name));
        VELM_FUZZ_CHECK(fits(port.model));
        VELM_FUZZ_CHECK(fits(port.device_path, kDevicePathSize));
        VELM_FUZZ_CHECK(fits(port.mac_address, kMacAddressSize));
        VELM_FUZZ_CHECK(port.listed_model_number <= kMaxListedModels);
        for (const auto &listed : port.listed_models) VELM_FUZZ_CHECK(fits(listed));
    }
}

}  // namespace velm::fuzz
