/*
 * Builds SMBIOS structures, joins them into tables, makes entry points that name those tables, and
 * stores both where a machine would show them. Structures come from the builder functions, can be
 * altered by the with_ functions, and become raw bytes only in smbios_table. The storing functions
 * take that finished table and derive the entry point from its size, so changes to a structure
 * have to come first. The dev/mem image is shared by successive writes, which add to it instead of
 * replacing it.
 */
#include "harness/fake_smbios.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace velm::test {

namespace {

// Lowest byte first: 0x7f8e1000 in 4 bytes becomes 00 10 8e 7f. The vector must already reach at +
// count, since nothing here grows it.
void put_le(std::vector<uint8_t> &bytes, size_t at, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Adds up the bytes from first to last, both included, modulo 256.
uint8_t sum(const std::vector<uint8_t> &bytes, size_t first, size_t last) {
    uint8_t s = 0;
    for (size_t i = first; i <= last; ++i) s = static_cast<uint8_t>(s + bytes[i]);
    return s;
}

SmbiosStructure with_designation(uint8_t type, uint8_t length, size_t bus_at, uint8_t bus, uint8_t dev, uint8_t fun,
                                 std::string_view designation) {
    SmbiosStructure s;
    s.formatted.assign(length, 0);
    s.formatted[0] = type;
    s.formatted[1] = length;
    // Byte 4 holds a string number, counted from 1, so it points at the designation added below.
    s.formatted[4] = 1;
    s.formatted[bus_at] = bus;
    // Device in the upper five bits, function in the lower three: device 3, function 1 gives 0x19.
    s.formatted[bus_at + 1] = static_cast<uint8_t>((dev << 3) | (fun & 7));
    s.strings.emplace_back(designation);
    return s;
}

}  // namespace

std::vector<uint8_t> SmbiosStructure::bytes() const {
    std::vector<uint8_t> out = formatted;
    for (const std::string &text : strings) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    // The last string's own NUL and this one form the double NUL that ends a structure. Without
    // strings there is no earlier NUL, so a second one is added.
    out.push_back(0);
    if (strings.empty()) out.push_back(0);
    return out;
}

SmbiosStructure system_slot(std::string_view designation, uint8_t bus, uint8_t dev, uint8_t fun) {
    // The 2.6 layout: segment at 0Dh, bus at 0Fh, device/function at 10h.
    return with_designation(9, 0x11, 0x0F, bus, dev, fun, designation);
}

SmbiosStructure onboard_device(std::string_view designation, uint8_t bus, uint8_t dev, uint8_t fun) {
    // Type, instance at 06h, segment at 07h, bus at 09h, device/function at 0Ah.
    SmbiosStructure s = with_designation(41, 0x0B, 0x09, bus, dev, fun, designation);
    s.formatted[5] = 0x85;  // Ethernet, enabled
    s.formatted[6] = 1;
    return s;
}

// Changes the length byte together with the real size, so a reader stepping by that byte still
// finds the strings. The length must be at least 2, because byte 1 is written after the resize.
SmbiosStructure with_length(SmbiosStructure s, uint8_t length) {
    s.formatted.resize(length);
    s.formatted[1] = length;
    return s;
}

// Stored low byte first, so segment 0x0200 becomes 00 02. The formatted area must still contain
// both bytes: a type 9 cut to 0x0D bytes has no room for them.
SmbiosStructure with_segment(SmbiosStructure s, uint16_t segment) {
    size_t at = s.formatted[0] == 9 ? 0x0D : 0x07;
    s.formatted[at] = static_cast<uint8_t>(segment & 0xFF);
    s.formatted[at + 1] = static_cast<uint8_t>(segment >> 8);
    return s;
}

// Setting byte 1 this way changes only the stated length, not the real size, unlike with_length.
SmbiosStructure with_byte(SmbiosStructure s, size_t at, uint8_t value) {
    s.formatted[at] = value;
    return s;
}

// The length counts the 4-byte header too, so the default of 4 leaves a header with no fields
// after it.
SmbiosStructure other_structure(uint8_t type, std::vector<std::string> strings, uint8_t formatted_length) {
    SmbiosStructure s;
    s.formatted.assign(formatted_length, 0);
    s.formatted[0] = type;
    s.formatted[1] = formatted_length;
    s.strings = std::move(strings);
    return s;
}

SmbiosStructure end_of_table() { return other_structure(127); }

// Keeps the given order and adds no terminator; a table that should end with type 127 needs
// end_of_table() as its last element.
std::vector<uint8_t> smbios_table(const std::vector<SmbiosStructure> &structures) {
    std::vector<uint8_t> table;
    for (const SmbiosStructure &s : structures) {
        std::vector<uint8_t> b = s.bytes();
        table.insert(table.end(), b.begin(), b.end());
    }
    return table;
}

std::vector<uint8_t> entry_point(EntryForm form, uint64_t table_address, uint32_t table_length, Checksum checksum) {
    std::vector<uint8_t> ep;
    if (form == EntryForm::v2) {
        ep.assign(0x1F, 0);
        std::memcpy(ep.data(), "_SM_", 4);
        ep[0x05] = 0x1F;
        ep[0x06] = 2;
        ep[0x07] = 8;
        std::memcpy(ep.data() + 0x10, "_DMI_", 5);
        put_le(ep, 0x16, table_length, 2);
        put_le(ep, 0x18, table_address, 4);
        ep[0x1E] = 0x28;
        // A checksum byte is the negative of the sum taken while it is still zero: a sum of 0x30
        // gives 0xD0, and together they wrap to 0. This one covers 0x10 to 0x1E and must be
        // settled, spoiled or not, before the overall checksum, which covers it as well.
        ep[0x15] = static_cast<uint8_t>(-sum(ep, 0x10, 0x1E));
        if (checksum == Checksum::wrong_intermediate) ++ep[0x15];
        ep[0x04] = static_cast<uint8_t>(-sum(ep, 0x00, 0x1E));
        if (checksum == Checksum::wrong) ++ep[0x04];
    } else {
        ep.assign(0x18, 0);
        std::memcpy(ep.data(), "_SM3_", 5);
        ep[0x06] = 0x18;
        ep[0x07] = 3;
        ep[0x08] = 2;
        ep[0x0A] = 1;
        put_le(ep, 0x0C, table_length, 4);
        put_le(ep, 0x10, table_address, 8);
        ep[0x05] = static_cast<uint8_t>(-sum(ep, 0x00, 0x17));
        // The 3.x form has a single checksum, so wrong_intermediate spoils the same byte as wrong.
        if (checksum != Checksum::good) ++ep[0x05];
    }
    return ep;
}

void write_physical_memory(FakeMachine &machine, uint64_t address, const std::vector<uint8_t> &bytes) {
    std::filesystem::create_directories(machine.path("dev"));
    std::string path = machine.path("dev/mem");
    // Opened without truncation, so a table written earlier survives when the entry point is
    // written.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat st{};
    // At least 1 MiB, the end of the legacy window, and at least 64 KiB from the start of this
    // write. The file is only ever extended, and the gap reads as zeros without being written.
    uint64_t needed = std::max<uint64_t>(kLegacyWindow + 0x10000, address + std::max<uint64_t>(bytes.size(), 0x10000));
    bool ok = fstat(fd, &st) == 0;
    if (ok && static_cast<uint64_t>(st.st_size) < needed) ok = ftruncate(fd, static_cast<off_t>(needed)) == 0;
    if (ok && !bytes.empty()) {
        // A short write counts as a failure; it is reported after the descriptor is closed.
        ok = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(address)) == static_cast<ssize_t>(bytes.size());
    }
    close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

void place_in_memory(FakeMachine &machine, uint64_t entry_address, EntryForm form, uint64_t table_address,
                     const std::vector<uint8_t> &table) {
    write_physical_memory(machine, table_address, table);
    write_physical_memory(machine, entry_address,
                          entry_point(form, table_address, static_cast<uint32_t>(table.size())));
}

void write_efi_systab(FakeMachine &machine, std::string_view content) {
    machine.write_file("sys/firmware/efi/systab", content);
}

void place_in_sysfs(FakeMachine &machine, EntryForm form, const std::vector<uint8_t> &table) {
    // The kernel's copy keeps the firmware's table address.
    machine.write_bytes("sys/firmware/dmi/tables/smbios_entry_point",
                        entry_point(form, 0x7f8e1000, static_cast<uint32_t>(table.size())));
    machine.write_bytes("sys/firmware/dmi/tables/DMI", table);
}

std::vector<uint8_t> dmi_dump(EntryForm form, const std::vector<uint8_t> &table, Checksum checksum) {
    std::vector<uint8_t> dump = entry_point(form, kDumpTableOffset, static_cast<uint32_t>(table.size()), checksum);
    // Pads the entry point, 31 bytes for 2.x or 24 for 3.x, up to the offset it names, so a
    // 100-byte table makes a 132-byte dump.
    dump.resize(kDumpTableOffset, 0);
    dump.insert(dump.end(), table.begin(), table.end());
    return dump;
}

std::pair<std::string, std::string> write_diag_files(FakeMachine &machine, EntryForm form,
                                                     const std::vector<uint8_t> &table, std::string_view entry_name,
                                                     std::string_view table_name) {
    // The address in the entry point does not locate the table here; its contents are in the
    // second file.
    machine.write_bytes(entry_name, entry_point(form, 0x7f8e1000, static_cast<uint32_t>(table.size())));
    machine.write_bytes(table_name, table);
    return {machine.path(entry_name), machine.path(table_name)};
}

}  // namespace velm::test
