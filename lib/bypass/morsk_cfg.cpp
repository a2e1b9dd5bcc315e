// morsk.cfg, the file the LAN-bypass control tool reads: one record per
// port that controls a bypass segment, then "TYPE:PCIE".

#include "bypass/morsk_cfg.h"

#include <cstdio>
#include <vector>

#include "sys/file_replace.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"

namespace {

constexpr const char *kFileName = "morsk.cfg";
constexpr uint8_t kFirstForcedSegment = 200;
constexpr uint8_t kLastForcedSegment = 254;  // 255 means no segment

void write_pcie_record(FILE *out, const eth_device_entry &port) {
    std::fprintf(out, "eth_name: %s\nSEGMENT: %d\nBUS: %.2x\nDEV: %.2x\nFUN: %.1x\n\n", port.eth_name.c_str(), port.seg,
                 port.bus, port.dev, port.fun);
}

void write_i2c_record(FILE *out, const eth_device_entry &port) {
    std::fprintf(out, "eth_name: %s\n", port.eth_name.c_str());
    std::fprintf(out, "SEGMENT: %d\n", port.seg);
    if (port.bypass_type == 'H') std::fprintf(out, "TYPE: SYS_I2C\n");
    if (port.bypass_type == 'B') std::fprintf(out, "TYPE: BMC.0.IPMI\n");
    std::fprintf(out, "BUS: %d.%d.%d\n", port.bypass_bus, port.bypass_mux1, port.bypass_mux2);
    if (port.smbios_type == kSmbiosOnboardDevice) {
        std::fprintf(out, "MCU_SEGMENT: %d\n", port.bypass_mcu_segment);
    } else if (port.smbios_type == kSmbiosSystemSlot && port.fun <= 1) {
        std::fprintf(out, "MCU_SEGMENT: 1\n");
    } else if (port.smbios_type == kSmbiosSystemSlot && port.fun <= 3) {
        std::fprintf(out, "MCU_SEGMENT: 2\n");
    }
    std::fprintf(out, "\n");
}

// The segment numbers that bypass ports of the table hold already.
std::vector<bool> segments_in_use(const std::vector<eth_device_entry> &ports) {
    std::vector<bool> used(256, false);
    for (const eth_device_entry &port : ports) {
        bool bypass = is_bypass_feature(port.feature & static_cast<uint8_t>(~kFeatureMismatch));
        if (bypass && port.seg != kNoSegment) used[port.seg] = true;
    }
    return used;
}

// Writes every record into `out`; with `force` (-F) forced numbers are stored in the
// port table as they are given, skipping numbers other bypass ports hold
// (slots numbered 50 and up hold numbers from 200). A port
// whose interface name holds a control byte is not written (the control
// tool could not address it safely, and its name would break the record's
// line); its index goes into `unnamed`. Whether an A_BYPASS port that
// controls its pair was left without a number.
bool write_records(FILE *out, std::vector<eth_device_entry> &ports, bool force, std::vector<uint32_t> &unnamed) {
    bool unsegmented = false;
    std::vector<bool> used = segments_in_use(ports);
    unsigned next_forced = kFirstForcedSegment;
    for (uint32_t i = 0; i < ports.size(); ++i) {
        eth_device_entry &port = ports[i];
        if (port.bypass_control != 1) continue;
        if (port.feature != FEATURE_A_BYPASS && port.feature != FEATURE_A_BYPASS_I2C) continue;
        if (velm::text::has_control_bytes(port.eth_name)) {
            unnamed.push_back(i);
            continue;
        }
        if (force && port.seg == kNoSegment) {
            while (next_forced <= kLastForcedSegment && used[next_forced]) ++next_forced;
            if (next_forced <= kLastForcedSegment) {
                port.seg = static_cast<uint8_t>(next_forced);
                used[next_forced++] = true;
            }
        }
        if (port.seg == kNoSegment) {
            if (port.feature == FEATURE_A_BYPASS) unsegmented = true;
            continue;
        }
        if (port.feature == FEATURE_A_BYPASS) {
            write_pcie_record(out, port);
        } else {
            write_i2c_record(out, port);
        }
    }
    std::fprintf(out, "TYPE:PCIE\n\n");
    return unsegmented;
}

}  // namespace

velm::bypass::MorskCfgResult velm::bypass::write_morsk_cfg(std::vector<eth_device_entry> &ports, bool force) {
    MorskCfgResult result;
    bool unsegmented = false;
    // Replaced whole or not at all: a failed run leaves the old file as it was.
    velm::sys::ReplaceResult written = velm::sys::replace_file(kFileName, [&](FILE *out) {
        result.unnamed.clear();
        unsegmented = write_records(out, ports, force, result.unnamed);
        return true;
    });
    if (!written) {
        result.error = written.error;
        result.unnamed.clear();
        return result;
    }
    if (unsegmented) result.unsegmented = ports_without_segment(ports);
    return result;
}

std::vector<uint32_t> velm::bypass::ports_without_segment(const std::vector<eth_device_entry> &ports) {
    std::vector<uint32_t> without;
    for (uint32_t i = 0; i < ports.size(); ++i) {
        const eth_device_entry &port = ports[i];
        if (port.feature == FEATURE_A_BYPASS && port.seg == kNoSegment) without.push_back(i);
    }
    return without;
}
