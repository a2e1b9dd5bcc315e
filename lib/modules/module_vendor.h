#pragma once

// The PCI subsystem vendor ID that the appliance's own modules and LAN
// designs carry. Set when the project is configured (VELM_MODULE_VENDOR_ID).

#include <cstdint>

#ifndef VELM_MODULE_VENDOR_ID
#define VELM_MODULE_VENDOR_ID 0x1D5A
#endif

inline constexpr uint32_t MODULE_VENDOR_ID = VELM_MODULE_VENDOR_ID;
static_assert(MODULE_VENDOR_ID <= 0xFFFF, "VELM_MODULE_VENDOR_ID must be a 16-bit PCI vendor ID");
