// Default panel names over a port table in its final order.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/library_state.h"
#include "libvelm.h"
#include "modules/default_panel_names.h"
#include "tables/tables.h"
#include "text/bounded_copy.h"

namespace {

struct Port {
    std::string slot;
    uint8_t type = kSmbiosSystemSlot;
    std::string model;
    std::string panel_name;  // set before the pass, as the configuration file would
};

struct PanelCase {
    const char *name;
    std::vector<Port> ports;
    std::vector<std::string> panel_names;
};

void PrintTo(const PanelCase &c, std::ostream *os) { *os << c.name; }

std::vector<Port> module(const std::string &slot, int ports, const std::string &model = "RXM-Z301") {
    return std::vector<Port>(static_cast<size_t>(ports), Port{slot, kSmbiosSystemSlot, model, ""});
}

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> names;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) {
        char text[16];
        std::snprintf(text, sizeof text, "%x (*)", static_cast<unsigned>(i) & 0xFF);
        names.push_back(text);
    }
    return names;
}

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PanelNames : public velm::test::MachineTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelNames, DefaultsForTheUnnamedPorts) {
    const PanelCase &c = GetParam();
    for (size_t i = 0; i < c.ports.size(); ++i) {
        eth_device_entry &e = velm::test::port_at(i);
        velm::text::copy_text(e.slot_name, c.ports[i].slot);
        velm::text::copy_text(e.model, c.ports[i].model);
        velm::text::copy_text(e.panel_name, c.ports[i].panel_name);
        e.smbios_type = c.ports[i].slot.empty() ? 0 : c.ports[i].type;
    }
    velm::test::set_port_count(static_cast<uint32_t>(c.ports.size()));
    EXPECT_EQ(assign_default_panel_names(velm::test::machine_state().ports), VELM_OK);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.ports.size(); ++i) names.push_back(velm::test::port_at(i).panel_name);
    EXPECT_EQ(names, c.panel_names);
}

const Port kMgmt{"MGMT", kSmbiosOnboardDevice, "I210_CO", ""};

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelNames,
    ::testing::Values(
        PanelCase{"eight_ports", module("Slot 1", 8), numbered(1, 8)},
        PanelCase{"sixteen_ports", module("Slot 1", 16), numbered(1, 16)},
        PanelCase{"countdown_module", module("Slot 1", 4, "RXM-Z331"), numbered(4, 1)},
        PanelCase{"countdown_past_zero", module("Slot 1", 6, "RXM-Z331"), numbered(4, -1)},
        PanelCase{"counter_wraps_after_ff", module("Slot 1", 257), numbered(1, 255) + numbered(0, 1)},
        PanelCase{"configured_name_in_the_middle",
                  {{"Slot 1", 9, "RXM-Z301", ""}, {"Slot 1", 9, "RXM-Z301", "LAN2"}, {"Slot 1", 9, "RXM-Z301", ""},
                   {"Slot 1", 9, "RXM-Z301", ""}},
                  {"1 (*)", "LAN2", "2 (*)", "3 (*)"}},
        PanelCase{"two_slots", module("Slot 1", 2) + module("Slot 2", 3), numbered(1, 2) + numbered(1, 3)},
        PanelCase{"slot_resumed_after_another", module("Slot 1", 2) + module("Slot 2", 1) + module("Slot 1", 2),
                  numbered(1, 2) + numbered(1, 1) + numbered(1, 2)},
        PanelCase{"onboard_records", {kMgmt, {"Slot 1", 9, "", ""}, kMgmt, {"Slot 1", 9, "", ""}},
                  {"MGMT (*)", "1 (*)", "MGMT (*)", "2 (*)"}},
        PanelCase{"onboard_record_named_by_the_file", {{"LAN1", kSmbiosOnboardDevice, "", "WAN"}}, {"WAN"}},
        PanelCase{"no_slot_no_name", {{"", 0, "RXM-Z301", ""}, {"Slot 1", 9, "", ""}}, {"", "1 (*)"}},
        PanelCase{"onboard_name_too_long_for_the_mark", {{std::string(253, 'o'), kSmbiosOnboardDevice, "", ""}},
                  {std::string(253, 'o')}}),
    [](const ::testing::TestParamInfo<PanelCase> &p) { return std::string(p.param.name); });

}  // namespace
