#pragma once

// The machine as one open found it, a value: velm_open builds a new one and,
// when it succeeds, makes it the current machine, which the operations that
// follow the open read (velm_close leaves it for the next open to replace).
// A pass of the open takes what it reads as parameters; an operation after
// the open reads current_machine().

#include "lifecycle/options.h"
#include "tables/findings.h"

namespace velm {

struct Machine {
    Options options;  // the settings of the open that built it
    // An audit's open only: the faults of the input files, which it left out.
    audit::Findings input_findings;
};

// The machine of the last open; a machine of default options before any.
const Machine &current_machine();

// Makes `machine` the current machine, dropping the one before.
void replace_current_machine(Machine machine);

// The current machine to change in place: for the operations that update
// what they report (morsk.cfg's forced segments) and for tests that build a
// machine without an open.
Machine &current_machine_to_change();

}  // namespace velm
