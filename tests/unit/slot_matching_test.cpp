// The slot location index against the plain search it replaces: every
// level's pattern of every slot entry formatted and looked for in turn, in
// the scan's order (pass 0 before pass 1, levels from the highest, entries
// in table order), passing over entries without a location and, for a port
// in segment 0, entries of other segments. Over many generated device paths
// and slot tables the two must pick the same entry at the same level.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "discovery/slot_matching.h"
#include "harness/capture_stdout.h"
#include "harness/library_state.h"
#include "libvelm.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

struct PlainLevel {
    int number;
    int parts;
    bool last_plus_one;
};

constexpr PlainLevel kPlainPass0[] = {{3, 3, false}, {2, 2, false}, {1, 1, false}};
constexpr PlainLevel kPlainPass1[] = {{6, 3, false}, {5, 3, true}, {4, 2, false},
                                      {3, 2, true},  {2, 1, false}, {1, 1, true}};

std::string plain_pattern(const PlainLevel &level, const smbios_slot_entry &slot) {
    unsigned values[3] = {slot.bus, slot.dev, slot.fun};
    if (level.last_plus_one) ++values[level.parts - 1];
    char text[32];
    if (level.parts == 3) {
        std::snprintf(text, sizeof text, ":%.2x:%.2x.%.1x", values[0], values[1], values[2]);
    } else if (level.parts == 2) {
        std::snprintf(text, sizeof text, ":%.2x:%.2x", values[0], values[1]);
    } else {
        std::snprintf(text, sizeof text, ":%.2x:", values[0]);
    }
    return text;
}

struct PlainMatch {
    int32_t slot = -1;
    int level = 0;
    std::string pattern;
};

// Whether the last component of the path shaped like a PCI function lies in segment 0.
bool plain_in_segment_0(const std::string &path) {
    static const std::regex kFunction("([0-9a-f]{4,}):[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]");
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t begin = slash == std::string::npos ? 0 : slash + 1;
        std::smatch m;
        std::string name = path.substr(begin, end - begin);
        if (std::regex_match(name, m, kFunction)) return std::stoul(m[1].str(), nullptr, 16) == 0;
        if (slash == std::string::npos) break;
        end = slash;
    }
    return false;
}

// The path a port is matched by: cut after its last PCI function, so that a
// device below one (virtio's "virtioN") is matched where the function is.
std::string plain_function_path(const std::string &path) {
    static const std::regex kFunction("[0-9a-f]{4,}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-7]");
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (std::regex_match(path.substr(begin, end - begin), kFunction)) return path.substr(0, end);
        if (slash == std::string::npos) break;
        end = slash;
    }
    return path;
}

// Entries without a location match nothing; entries of another segment no
// port of segment 0.
bool plain_candidate(const smbios_slot_entry &slot, bool port_in_segment_0) {
    return slot.address == SLOT_ADDRESS_KNOWN && !(port_in_segment_0 && slot.segment != 0);
}

PlainMatch plain_find(int pass, const std::string &path, const std::vector<smbios_slot_entry> &slots) {
    std::string haystack = pass == 0 ? path.substr(path.size() > 8 ? path.size() - 8 : 0) : path.substr(0, 100);
    const PlainLevel *levels = pass == 0 ? kPlainPass0 : kPlainPass1;
    int count = pass == 0 ? 3 : 6;
    bool in_segment_0 = plain_in_segment_0(path);
    for (int l = 0; l < count; ++l) {
        for (size_t s = 0; s < slots.size(); ++s) {
            if (!plain_candidate(slots[s], in_segment_0)) continue;
            std::string pattern = plain_pattern(levels[l], slots[s]);
            if (haystack.find(pattern) != std::string::npos) {
                return {static_cast<int32_t>(s), levels[l].number, pattern};
            }
        }
    }
    return {};
}

// Slot tables and device paths drawn from few values, so that locations
// repeat, sit one apart and turn up in other places of a path, plus the
// corners: 0x00, 0xff (whose + 1 has three digits), functions beyond 7.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    std::vector<smbios_slot_entry> slot_table() {
        std::vector<smbios_slot_entry> slots(pick(0, 40));
        for (smbios_slot_entry &slot : slots) {
            slot = {};
            slot.bus = value();
            slot.dev = chance(10) ? value() : static_cast<uint8_t>(pick(0, 0x1f));
            slot.fun = chance(10) ? value() : static_cast<uint8_t>(pick(0, 7));
            // Now and then a record without a location, or in another segment.
            if (chance(8)) slot.address = chance(50) ? SLOT_ADDRESS_TOO_SHORT : SLOT_ADDRESS_NOT_AVAILABLE;
            if (chance(15)) slot.segment = chance(70) ? 0x0200 : 0xFFFF;
        }
        return slots;
    }

    // A path whose locations are often those of `slots`, or one off.
    std::string device_path(const std::vector<smbios_slot_entry> &slots) {
        slots_ = &slots;
        switch (pick(0, 9)) {
        case 0:
            return noise(pick(0, 120));
        case 1:
            return pci_path() + "/usb2/2-1/2-1:1.0";
        case 2:
            return pci_path() + "/virtio" + std::to_string(pick(0, 9));
        case 3: {
            // A long path: pass 1 sees only its first 100 characters.
            std::string path = pci_path();
            while (path.size() < 100) path += "/0000:" + location();
            return path;
        }
        case 4:
            return pci_path() + noise(pick(1, 12));
        default:
            return pci_path();
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    uint8_t value() {
        static constexpr uint8_t kCommon[] = {0x00, 0x01, 0x02, 0x03, 0x1c, 0x1d, 0x5e, 0xfe, 0xff};
        return chance(70) ? kCommon[pick(0, sizeof kCommon - 1)] : static_cast<uint8_t>(pick(0, 255));
    }

    std::string hex(unsigned v, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%.*x", digits, v);
        std::string s = text;
        // Now and then the upper case that sysfs never writes.
        if (chance(3)) {
            for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return s;
    }

    std::string location() {
        unsigned fun = chance(5) ? static_cast<unsigned>(pick(8, 0x100)) : static_cast<unsigned>(pick(0, 7));
        unsigned bus = chance(3) ? 0x100 : value();
        unsigned dev = chance(80) ? static_cast<unsigned>(pick(0, 0x1f)) : value();
        if (!slots_->empty() && chance(60)) {
            const smbios_slot_entry &slot = (*slots_)[pick(0, static_cast<int>(slots_->size()) - 1)];
            unsigned values[3] = {slot.bus, slot.dev, slot.fun};
            // The entry's own location, or one part of it one higher or other.
            int part = pick(-1, 2);
            if (part >= 0) values[part] = chance(70) ? values[part] + 1 : static_cast<unsigned>(pick(0, 0x1f));
            bus = values[0];
            dev = values[1];
            fun = values[2];
        }
        return hex(bus, 2) + ":" + hex(dev, 2) + "." + hex(fun, 1);
    }

    // Mostly in segment 0; now and then below a host bridge of another
    // segment, or (as a VMD controller makes it) with a domain of five digits.
    std::string pci_path() {
        static const char *const kDomains[] = {"0000", "0200", "0000", "10000"};
        std::string domain = chance(80) ? "0000" : kDomains[pick(0, 3)];
        std::string path = "../../devices/pci" + domain + ":" + hex(value(), 2);
        for (int depth = pick(1, 5); depth > 0; --depth) {
            if (chance(10)) domain = kDomains[pick(0, 3)];
            path += "/" + domain + ":" + location();
        }
        return path;
    }

    std::string noise(int length) {
        static constexpr char kAlphabet[] = ":.:.0123456789abcdef01fF/x";
        std::string s;
        for (int i = 0; i < length; ++i) s += kAlphabet[pick(0, sizeof kAlphabet - 2)];
        return s;
    }

    std::mt19937 random_;
    const std::vector<smbios_slot_entry> *slots_ = nullptr;
};

TEST(SlotLocationIndex, FindsWhatThePlainSearchFinds) {
    constexpr int kTables = 500;
    constexpr int kPathsPerTable = 20;
    Generator generate(20240611);
    int matched[2][7] = {};  // by pass and level, 0 for none
    for (int table = 0; table < kTables; ++table) {
        std::vector<smbios_slot_entry> slots = generate.slot_table();
        SlotLocationIndex index(slots);
        for (int p = 0; p < kPathsPerTable; ++p) {
            std::string path = generate.device_path(slots);
            for (int pass = 0; pass < 2; ++pass) {
                PlainMatch expected = plain_find(pass, path, slots);
                SlotLocationIndex::Match found = index.find(pass, path);
                ASSERT_EQ(found.slot, expected.slot) << "pass " << pass << " path " << path << " table " << table;
                ASSERT_EQ(found.level, expected.level) << "pass " << pass << " path " << path << " table " << table;
                ++matched[pass][expected.level];
            }
        }
    }
    // The generated cases reach every level of both passes, and no match.
    for (int pass = 0; pass < 2; ++pass) {
        for (int level = 0; level <= (pass == 0 ? 3 : 6); ++level) {
            EXPECT_GE(matched[pass][level], 100) << "pass " << pass << " level " << level;
        }
    }
}

class SlotMatchingOrder : public velm::test::MachineTest {};

// Through the matcher the scan calls: the entry, the level, the pattern in
// the trace and the statistics are those of the plain search, pass 0 first,
// over the path cut after its last PCI function.
TEST_F(SlotMatchingOrder, MatchesPortsAsThePlainSearchDoes) {
    Generator generate(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<smbios_slot_entry> slots = generate.slot_table();
        for (size_t s = 0; s < slots.size(); ++s) {
            velm::text::copy_text(slots[s].slot_name, "slot " + std::to_string(s));
            slots[s].type = s % 2 == 0 ? 9 : 41;
        }
        velm::test::machine_state().slots = slots;
        std::string path = generate.device_path(slots);
        if (path.size() >= kDevicePathSize) path.resize(kDevicePathSize - 1);
        velm::test::set_port_count(0);
        eth_device_entry &port = velm::test::port_at(0);
        velm::text::copy_text(port.eth_name, "eth0");
        velm::text::copy_text(port.device_path, path);

        int pass = 0;
        std::string matched = plain_function_path(path);
        PlainMatch expected = plain_find(0, matched, slots);
        if (expected.slot < 0) {
            pass = 1;
            expected = plain_find(1, matched, slots);
        }
        g_debug_message_open = 1;
        std::string out = velm::test::capture_stdout([] { match_port_to_slot(velm::test::machine_state(), 0); });
        g_debug_message_open = 0;
        if (expected.slot < 0) {
            EXPECT_EQ(port.slot_name, "") << path;
            EXPECT_EQ(out.find("match str"), std::string::npos) << path;
            continue;
        }
        EXPECT_EQ(port.slot_name, slots[expected.slot].slot_name) << path;
        EXPECT_EQ(port.smbios_type, slots[expected.slot].type) << path;
        EXPECT_EQ(velm::test::slot_at(expected.slot).match_count, 1) << path;
        std::string trace = std::to_string(pass) + " " + std::to_string(expected.level) + " match str:" + expected.pattern;
        EXPECT_NE(out.find(trace + "\n"), std::string::npos) << out;
    }
}

}  // namespace
