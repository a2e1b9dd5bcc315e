#pragma once

// velm -metrics: the ports and the audit's counts in the text exposition
// format of Prometheus, for node_exporter's textfile collector.
//
// Every velm_port_info series carries every label; a value velm does not
// know (no slot record, no module, no segment) is the empty string, which
// Prometheus treats as the label's absence, so queries need no special
// case and the series of one appliance keep one shape.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/findings.h"
#include "tables/machine.h"

namespace velm::report {

// What velm_port_info says of one port: its labels' values, as read.
struct MetricsPort {
    std::string device;          // the interface's name
    std::string panel;           // the front-panel name, as -a shows it (" (*)" on a default)
    std::string slot;            // the slot's name
    std::string slot_type;       // "9" or "41", the SMBIOS record type that names the slot
    std::string module;          // the model of the module that carries it
    std::string feature;         // the feature, as -a words it
    std::string pci_slot_name;   // "0000:05:00.2", as sysfs names the function
    std::string bypass_segment;  // the bypass segment, for bypass ports
    // An SR-IOV virtual function's parent ("physfn") goes here, with its
    // label in the exposition, once the port table knows VFs.
};

// Everything the exposition shows, read once from the open library.
struct MetricsRows {
    std::vector<MetricsPort> ports;
    uint32_t physical_ports = 0;
    uint32_t virtual_ports = 0;
    size_t errors = 0;
    size_t warnings = 0;
    size_t infos = 0;
};

// The one reader of the tables for the exposition: the ports of the open
// library, its virtual interfaces, and the counts of `findings`.
MetricsRows metrics_rows(const velm::Machine &machine, const velm::audit::Findings &findings);

// When the scan ended (seconds since the epoch) and how long it took.
struct ScanTime {
    double timestamp_seconds = 0;
    double duration_seconds = 0;
};

// The exposition, # HELP and # TYPE lines included, ending in a line feed.
std::string metrics_exposition(const MetricsRows &rows, const ScanTime &time);

// `text` as a label value between the quotes: backslash, double quote and
// line feed escaped as the format requires; any other control byte as
// velm shows it everywhere ("\xNN", its backslash escaped in turn); what is
// not UTF-8 as U+FFFD, which the format requires of label values.
void append_label_value(std::string &out, std::string_view text);

}  // namespace velm::report
