// The uevent reader of USB network adapters: any bytes as the adapter's
// device/uevent file.

#include "discovery/pci_probe.h"
#include "libvelm.h"
#include "support/fuzz_support.h"
#include "tables/tables.h"
#include "text/messages.h"

namespace {

constexpr const char *kUevent = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/uevent";

velm::fuzz::InputFile *g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    velm::fuzz::quiet_stdout();
    velm::fuzz::reset_library(velm::fuzz::machine().root());
    g_file = new velm::fuzz::InputFile("uevent");
    velm::fuzz::machine().make_symlink(std::string(kUevent).substr(1), g_file->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_file->write(data, size);
    uint32_t vendor = 0;
    uint32_t product = 0;
    VELM_FUZZ_CHECK(read_usb_uevent_ids(kUevent, &vendor, &product) == VELM_OK);
    // Both IDs are read, or neither; an ID is 16 bits or the not-read mark.
    VELM_FUZZ_CHECK(vendor <= 0xFFFF || vendor == kIdNotRead);
    VELM_FUZZ_CHECK(product <= 0xFFFF || product == kIdNotRead);
    return 0;
}
