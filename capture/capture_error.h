#pragma once

// What went wrong with a capture or a -root machine, as the command reports
// it: "Error: <option> <name> <message>." and the status, which follows
// from the kind of fault alone.

#include <string>

#include "libvelm.h"

namespace velm::capture {

enum class Fault {
    none,
    cannot_read,    // the file cannot be opened or read, or there is no room to unpack it
    not_a_capture,  // no .tar.gz, or no velm-capture.txt velm can read
    refused,        // an entry or a limit that no capture of velm's passes
    damaged,        // cut short or corrupt
    misused,        // an option that cannot go with it, a path too long
    interrupted,    // a signal came while it was being unpacked
};

struct CaptureError {
    Fault fault = Fault::none;
    std::string message;

    explicit operator bool() const { return fault != Fault::none; }
};

// The exit status of a fault: an open failure for what could not be read,
// a format failure for what is not a capture or is refused as one.
velm_status fault_status(Fault fault);

}  // namespace velm::capture
