/*
 * Finds a USB device's vendor and product IDs in the PRODUCT= line of its uevent text. The path
 * version opens the file below the system root and hands the stream to the other, which scans,
 * splits and converts. Both outputs stay at kIdNotRead until a matching line yields enough pieces,
 * so VELM_OK alone does not mean that IDs were found.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "discovery/pci_probe.h"
#include "sys/handles.h"
#include "sys/system_root.h"
#include "tables/tables.h"
#include "text/line_reader.h"
#include "text/messages.h"
#include "text/trim.h"

namespace {

// A hexadecimal ID; one that does not fit 16 bits is no ID. The whole piece
// is read: cut short, a long run of leading zeros would read as 0.
uint32_t parse_id(std::string_view piece) {
    std::string text(piece);
    unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    // A number too large for strtoul comes back as ULONG_MAX, so it fails this test as well.
    return value > 0xFFFF ? kIdNotRead : static_cast<uint32_t>(value);
}

}  // namespace

velm_status read_usb_uevent_ids(const char *uevent_path, uint32_t *vendor_id, uint32_t *product_id) {
    // Set before the null check, so a call with one null pointer still marks the other output as
    // unread.
    if (vendor_id != nullptr) *vendor_id = kIdNotRead;
    if (product_id != nullptr) *product_id = kIdNotRead;
    if (uevent_path == nullptr || vendor_id == nullptr || product_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    velm::sys::File file(velm::sys::machine_path(uevent_path), "r");
    if (!file) {
        velm::error_line("Error: Open file %s failed.\n", uevent_path);
        return VELM_ERR_OPEN_FILE;
    }
    return read_usb_product(file.get(), vendor_id, product_id);
}

velm_status read_usb_product(FILE *uevent, uint32_t *vendor_id, uint32_t *product_id) {
    if (vendor_id != nullptr) *vendor_id = kIdNotRead;
    if (product_id != nullptr) *product_id = kIdNotRead;
    if (uevent == nullptr || vendor_id == nullptr || product_id == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    velm::text::LineReader reader(uevent);
    while (reader.next()) {
        char *line = reader.line();
        str_eliminate_header_space(line);
        str_eliminate_end_space(line);
        velm::debug_line("%s\n", line);
        if (std::strncmp(line, "PRODUCT=", 8) != 0) continue;

        // PRODUCT=vendor/product/release, each in hexadecimal.
        std::string_view pieces[3];
        int count = 0;
        std::string_view rest(line);
        // The key is a piece too: "PRODUCT=bda/8153/3100" gives "PRODUCT", "bda" and "8153", and
        // the release is never split off.
        while (count < 3) {
            size_t start = rest.find_first_not_of("=/");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            size_t end = rest.find_first_of("=/");
            pieces[count] = rest.substr(0, end);
            velm::debug_line("%s\n", pieces[count]);
            ++count;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end);
        }
        if (count == 3) {
            *vendor_id = parse_id(pieces[1]);
            *product_id = parse_id(pieces[2]);
        }
        // Only the first PRODUCT= line counts, even when it had too few pieces.
        break;
    }
    return VELM_OK;
}
