#pragma once

// The machine a run goes over when it is not this one: a directory laid out
// like "/" (an unpacked capture among them), or a capture file, unpacked
// for the run into a private temporary directory that goes again with the
// run, however it ends. A capture's velm-capture.txt, where there is one,
// gives the order in which its directories listed on the machine.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_error.h"
#include "capture/listing_order.h"
#include "capture/manifest.h"
#include "capture/temporary_directory.h"
#include "sys/read_observer.h"

namespace velm::capture {

class MachineRoot {
public:
    MachineRoot() = default;
    // Puts back the system root and listing order it replaced; the
    // temporary directory goes with it.
    ~MachineRoot();
    MachineRoot(const MachineRoot &) = delete;
    MachineRoot &operator=(const MachineRoot &) = delete;

    // `name` as -root takes it: a directory as it is, anything else as a
    // capture file.
    CaptureError open(const std::string &name);
    // A capture file, whose velm-capture.txt must be there, as -replay takes it.
    CaptureError open_capture(const std::string &file);

    // The option -root `name`: opened and applied, or refused (always for
    // -replay, whose capture is the machine) with its error lines on
    // `stream`. The exit status: 0 when it is in use.
    int take_root_option(const std::string &name, bool replaying, FILE *stream,
                         const std::function<void(FILE *, int)> &print_error);

    // Makes it the system root, its directories listing as recorded, until
    // it goes: a run over one machine may be one part of a command.
    CaptureError apply();

    // The exit status of a run over it that ended with `status`: a
    // standard output that could not be written (a pipe closed early, as
    // by `| head -1`) fails the run as a failed write does.
    int finish(int status) const;

    const std::string &root() const { return root_; }
    // Its velm-capture.txt, when it has one.
    const Manifest *manifest() const { return manifest_ ? &*manifest_ : nullptr; }

private:
    CaptureError unpack(const std::string &file);
    CaptureError read_manifest_file(bool required);

    TemporaryDirectory temporary_;
    std::string root_;
    std::optional<Manifest> manifest_;
    RecordedListingOrder order_;
    bool applied_ = false;
    std::string previous_root_;
    const velm::sys::ListingOrder *previous_order_ = nullptr;
};

}  // namespace velm::capture
