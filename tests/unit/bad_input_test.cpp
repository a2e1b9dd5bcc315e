// Malformed input for the readers the command-level table
// (tests/e2e/bad_input_test.cpp) cannot show one by one: what each returns
// and prints, and that the tables it may not touch stay as they were.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bypass/i2c_adapters.h"
#include "harness/capture_stdout.h"
#include "harness/fake_i2c.h"
#include "harness/library_state.h"
#include "harness/slot_records.h"
#include "libvelm.h"
#include "platform/pcie_switch.h"
#include "smbios/firmware_search.h"
#include "tables/tables.h"

namespace {

using namespace std::string_literals;
using velm::test::FakeMachine;

// A reader run: what it returned, as text, followed by what it printed.
using Reader = std::function<std::string(FakeMachine &)>;

struct BadReaderCase {
    const char *name;
    std::function<void(FakeMachine &)> damage;
    Reader read;
    std::string result;
};

void PrintTo(const BadReaderCase &c, std::ostream *os) { *os << c.name; }

class BadReaderInput : public velm::test::MachineTest, public ::testing::WithParamInterface<BadReaderCase> {};

// The slot records in the table before every run; no reader here may change them.
const std::vector<velm::test::SlotRecord> kSlots = {{41, "LAN1", "00:19.0"}, {9, "Slot 1", "00:1c.0"}};

TEST_P(BadReaderInput, ReturnsItsDefinedResultAndTouchesNothingElse) {
    const BadReaderCase &c = GetParam();
    c.damage(machine);
    velm::test::fill_slot_table(kSlots);
    const std::vector<smbios_slot_entry> before = velm::test::machine_state().slots;
    g_debug_message_open = 1;
    EXPECT_EQ(c.read(machine), c.result);
    EXPECT_EQ(velm::test::machine_state().slots.size(), kSlots.size());
    EXPECT_TRUE(velm::test::machine_state().slots == before);
}

// read_file_head over the file "input" in the machine's directory, named "input"
// in its lines, asked for up to 64 bytes.
std::string file_map(FakeMachine &m) {
    std::optional<std::vector<uint8_t>> data;
    std::string out = velm::test::capture_stdout([&] { data = read_file_head(m.path("input"), "input", 64); });
    return (data ? std::to_string(data->size()) + " bytes" : "nothing") + "\n" + out;
}

std::string systab(FakeMachine &) {
    std::optional<uint64_t> address;
    std::string out = velm::test::capture_stdout([&] { address = read_efi_systab_address("/sys/firmware/efi/systab"); });
    char text[32] = "nothing";
    if (address) std::snprintf(text, sizeof text, "%" PRIx64, *address);
    return text + "\n"s + out;
}

// The number of the adapter whose name holds "SMBus I801", 255 for none.
std::string root_adapter(FakeMachine &) {
    int32_t number = 255;
    velm_status rc = 0;
    std::string out = velm::test::capture_stdout([&] { rc = get_x86_i2c_port_number(&number, "SMBus I801"); });
    return std::to_string(rc) + " " + std::to_string(number) + "\n" + out;
}

std::string switch_below_slot1(FakeMachine &) {
    uint8_t location[3] = {0x00, 0x1c, 0x00};
    char path[kNameSize] = "";
    velm_status rc = 0;
    std::string out = velm::test::capture_stdout([&] { rc = get_pcie_switch_bus(location, path); });
    return std::to_string(rc) + "\n" + out;
}

void write_input(FakeMachine &m, const std::string &content) { m.write_file("input", content); }

// read_file_head over a FIFO with a writer (this process, for the length of the
// call), so that a reader that opened it and read would not wait either.
std::string file_map_fifo(FakeMachine &m) {
    int writer = open(m.path("input").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) return "no writer";
    std::string result = ::write(writer, "_SM3_", 5) == 5 ? file_map(m) : "not written";
    close(writer);
    return result;
}

const std::string kSmbusDir = "sys/devices/pci0000:00/0000:00:1f.4";
void adapter_with_name_file(FakeMachine &m, const std::function<void(FakeMachine &, const std::string &)> &name_file) {
    m.add_pci_function("00:1f.4");
    std::string dir = velm::test::add_i2c_adapter(m, 3, "SMBus I801 adapter at efa0", kSmbusDir);
    name_file(m, dir + "/name");
}

const std::string kAdapterTrace = "/sys/class/i2c-adapter/i2c-3/name, i2c-3\n";

const std::string kNoSwitch =
    "get_pcie_switch_bus\n/sys/devices/pci0000:00/0000:00:1c.0\n"
    "Can't find PCIe switch, please check the config file!\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReaderInput,
    ::testing::Values(
        // Loading the head of a file (-diag, sysfs copies): only regular files.
        BadReaderCase{"file_map_directory", [](FakeMachine &m) { m.make_dir("input"); }, file_map, "nothing\n3Can't get input\n"},
        BadReaderCase{"file_map_dangling_link", [](FakeMachine &m) { m.make_symlink("input", "missing"); }, file_map,
                      "nothing\n3Can't get input\n"},
        BadReaderCase{"file_map_link_loop", [](FakeMachine &m) { m.make_symlink("input", "input"); }, file_map,
                      "nothing\n3Can't get input\n"},
        BadReaderCase{"file_map_endless_device", [](FakeMachine &m) { m.make_symlink("input", "/dev/zero"); }, file_map,
                      "nothing\n3Can't get input\n"},
        // A FIFO is no file: refused when opened, even with bytes waiting in it.
        BadReaderCase{"file_map_fifo", [](FakeMachine &m) { ASSERT_EQ(mkfifo(m.path("input").c_str(), 0600), 0); },
                      file_map_fifo, "nothing\n3Can't get input\n"},
        BadReaderCase{"file_map_nul_bytes", [](FakeMachine &m) { write_input(m, "\0\0_SM3_\0"s); }, file_map, "8 bytes\n"},

        // The EFI system table.
        BadReaderCase{"systab_directory", [](FakeMachine &m) { m.make_dir("sys/firmware/efi/systab"); }, systab, "nothing\n"},
        BadReaderCase{"systab_empty", [](FakeMachine &m) { m.write_file("sys/firmware/efi/systab", ""); }, systab, "0\n"},
        // A number too wide for 64 bits reads as the largest; its scan cannot be mapped.
        BadReaderCase{"systab_address_of_300_characters",
                      [](FakeMachine &m) { m.write_file("sys/firmware/efi/systab", "SMBIOS3=" + std::string(300, 'f') + "\n"); },
                      systab, "ffffffffffffffff\nSMBIOS3=" + std::string(300, 'f') + "\n"},
        BadReaderCase{"systab_nul_byte_in_the_address",
                      [](FakeMachine &m) { m.write_file("sys/firmware/efi/systab", "SMBIOS3=0x7f\0" "000\n"s); }, systab,
                      "7f\nSMBIOS3=0x7f"},
        // A line longer than the buffer comes in pieces, each a line: a
        // piece that begins with the key is read like a line.
        BadReaderCase{"systab_line_of_5000_characters",
                      [](FakeMachine &m) {
                          m.write_file("sys/firmware/efi/systab", "ACPI20=" + std::string(1016, '0') + "SMBIOS=0x7f8e2000\n");
                      },
                      systab, "7f8e2000\nACPI20=" + std::string(1016, '0') + "SMBIOS=0x7f8e2000\n"},

        // I2C adapter names: an adapter whose name cannot be read is passed over.
        BadReaderCase{"adapter_name_directory",
                      [](FakeMachine &m) {
                          adapter_with_name_file(m, [](FakeMachine &mm, const std::string &f) { mm.remove(f); mm.make_dir(f); });
                      },
                      root_adapter, "0 255\n" + kAdapterTrace},
        BadReaderCase{"adapter_name_link_loop",
                      [](FakeMachine &m) {
                          adapter_with_name_file(m, [](FakeMachine &mm, const std::string &f) { mm.make_symlink(f, "name"); });
                      },
                      root_adapter, "0 255\n" + kAdapterTrace},
        // Only the first 99 characters of the name count.
        BadReaderCase{"adapter_name_of_300_characters",
                      [](FakeMachine &m) {
                          adapter_with_name_file(m, [](FakeMachine &mm, const std::string &f) {
                              mm.write_file(f, std::string(282, ' ') + "SMBus I801 adapter\n");
                          });
                      },
                      root_adapter, "0 255\n" + kAdapterTrace},
        BadReaderCase{"adapter_directory_link_loop",
                      [](FakeMachine &m) { m.make_symlink("sys/class/i2c-adapter", "i2c-adapter"); }, root_adapter,
                      "-104 255\nError: Cannot access /sys/class/i2c-adapter\n"},

        // The directory of a slot said to hold a PCIe switch.
        BadReaderCase{"switch_slot_link_loop",
                      [](FakeMachine &m) { m.make_symlink("sys/devices/pci0000:00/0000:00:1c.0", "0000:00:1c.0"); },
                      switch_below_slot1, "-127\n" + kNoSwitch},
        BadReaderCase{"switch_slot_is_a_file",
                      [](FakeMachine &m) { m.write_file("sys/devices/pci0000:00/0000:00:1c.0", "not a directory\n"); },
                      switch_below_slot1, "-127\n" + kNoSwitch}),
    [](const ::testing::TestParamInfo<BadReaderCase> &p) { return std::string(p.param.name); });

}  // namespace
