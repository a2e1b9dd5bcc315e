#pragma once

#include <cstdint>

#include "libvelm.h"

// 0 while the library is open, -1 otherwise.
extern int32_t g_velm_init;

// 0 when the library is open; otherwise says so (error lines on) and
// returns VELM_ERR_INIT. Every operation calls it first.
velm_status require_open();
