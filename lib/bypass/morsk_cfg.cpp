// morsk.cfg, the file the LAN-bypass control tool reads: one record per
// port that controls a bypass segment, then "TYPE:PCIE".

#include "bypass/morsk_cfg.h"

#include <cstdio>
#include <vector>

#include "lifecycle/lifecycle.h"
#include "sys/file_failure.h"
#include "sys/file_replace.h"
#include "tables/port_fields.h"
#include "tables/tables.h"
#include "text/escape.h"

int wrong_seg_flag = 0;

namespace {

constexpr const char *kFileName = "morsk.cfg";
constexpr uint8_t kFirstForcedSegment = 200;
constexpr uint8_t kLastForcedSegment = 254;  // 255 means no segment

void write_pcie_record(FILE *out, const eth_device_entry &port) {
    std::fprintf(out, "eth_name: %s\nSEGMENT: %d\nBUS: %.2x\nDEV: %.2x\nFUN: %.1x\n\n", port.eth_name, port.seg,
                 port.bus, port.dev, port.fun);
}

void write_i2c_record(FILE *out, const eth_device_entry &port) {
    std::fprintf(out, "eth_name: %s\n", port.eth_name);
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

uint32_t port_count() {
    uint32_t count = velm_system_environment_info.eth_device_number;
    return count < kMaxPorts ? count : kMaxPorts;
}

// The segment numbers that bypass ports of the table hold already.
std::vector<bool> segments_in_use() {
    std::vector<bool> used(256, false);
    for (uint32_t i = 0; i < port_count(); ++i) {
        const eth_device_entry &port = velm_eth_device_mapping[i];
        bool bypass = is_bypass_feature(port.feature & static_cast<uint8_t>(~kFeatureMismatch));
        if (bypass && port.seg != kNoSegment) used[port.seg] = true;
    }
    return used;
}

// Writes every record into `out`; forced numbers (-F) are stored in the
// port table as they are given, skipping numbers other bypass ports hold
// (slots numbered 50 and up hold numbers from 200). A port
// whose interface name holds a control byte is not written (the control
// tool could not address it safely, and its name would break the record's
// line); its index goes into `unnamed`.
void write_records(FILE *out, std::vector<uint32_t> &unnamed) {
    std::vector<bool> used = segments_in_use();
    unsigned next_forced = kFirstForcedSegment;
    for (uint32_t i = 0; i < port_count(); ++i) {
        eth_device_entry &port = velm_eth_device_mapping[i];
        if (port.bypass_control != 1) continue;
        if (port.feature != FEATURE_A_BYPASS && port.feature != FEATURE_A_BYPASS_I2C) continue;
        if (velm::text::has_control_bytes(port.eth_name)) {
            unnamed.push_back(i);
            continue;
        }
        if (g_force_flag != 0 && port.seg == kNoSegment) {
            while (next_forced <= kLastForcedSegment && used[next_forced]) ++next_forced;
            if (next_forced <= kLastForcedSegment) {
                port.seg = static_cast<uint8_t>(next_forced);
                used[next_forced++] = true;
            }
        }
        if (port.seg == kNoSegment) {
            if (port.feature == FEATURE_A_BYPASS) wrong_seg_flag = 1;
            continue;
        }
        if (port.feature == FEATURE_A_BYPASS) {
            write_pcie_record(out, port);
        } else {
            write_i2c_record(out, port);
        }
    }
    std::fprintf(out, "TYPE:PCIE\n\n");
}

}  // namespace

extern "C" velm_status velm_output_morsk_cfg(void) {
    wrong_seg_flag = 0;
    velm_status rc = INIT_CHECK();
    if (rc != VELM_OK) return rc;
    // Replaced whole or not at all: a failed run leaves the old file as it was.
    std::vector<uint32_t> unnamed;
    velm::sys::ReplaceResult written = velm::sys::replace_file(kFileName, [&unnamed](FILE *out) {
        unnamed.clear();
        write_records(out, unnamed);
        return true;
    });
    if (!written) {
        velm::sys::note_file_failure(kFileName, written.error);
        wrong_seg_flag = 0;
        return VELM_ERR_OPEN_FILE;
    }
    for (uint32_t i : unnamed) {
        velm::text::print_escaped(stdout,
                                  "Warning! %s has control characters in its name, it is not written into "
                                  "morsk.cfg!\n",
                                  velm_eth_device_mapping[i].eth_name);
    }
    if (wrong_seg_flag != 0) {
        std::printf(
            "Warning! These segments can't be assigned seg number automatically!\n"
            "Please add these segments into morsk.cfg manually!\n");
        std::printf(
            "Or you can add -morsk.cfg -F command, and this command will assign those segments from segment number "
            "200!\n");
        velm_print_scan_result(nullptr, nullptr, nullptr);
    }
    wrong_seg_flag = 0;
    return VELM_OK;
}
