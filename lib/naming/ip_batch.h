#pragma once

// velm -ipbatch: the lines for `ip -force -batch -` that name the ports.

#include <cstdio>

#include "libvelm.h"

namespace velm::naming {

// velm_print_ip_batch into `to` (velm_print_ip_batch: standard output; a
// capture, which runs it for what it reads: memory it drops); the lines
// about ports it cannot name go where the message stream points.
velm_status print_ip_batch(FILE *to);

}  // namespace velm::naming
