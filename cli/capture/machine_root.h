#pragma once

// The machine a run goes over when it is not this one: a directory laid out
// like "/" (an unpacked capture among them), or a capture file, unpacked
// for the run into a private temporary directory that goes again with the
// run, however it ends. A capture's velm-capture.txt, where there is one,
// gives the order in which its directories listed on the machine.

#include <signal.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/capture/manifest.h"
#include "libvelm.h"
#include "sys/read_observer.h"

namespace velm::capture {

// A new directory of mode 0700 below $TMPDIR (when it names an absolute
// directory) or /tmp, removed with everything in it when this goes. While
// it is there, the signals that end a run from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) wait: one that comes ends velm once it is gone. A run
// never waits on anything, so they do not wait long.
class TemporaryDirectory {
public:
    TemporaryDirectory() = default;
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

    // False, with the reason in `error`, when none can be made.
    bool create(std::string &error);
    const std::string &path() const { return path_; }

private:
    std::string path_;
    bool deferring_ = false;
    sigset_t signals_before_{};
};

// The listings of a capture, by machine path, for whatever system root is
// set when a directory is opened.
class RecordedListingOrder : public velm::sys::ListingOrder {
public:
    void set(const std::map<std::string, std::vector<std::string>> &listings) {
        listings_ = {listings.begin(), listings.end()};
    }
    const std::vector<std::string> *order_of(std::string_view directory) const override;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> listings_;
};

// What went wrong, as the command reports it: "Error: <option> <name>
// <message>." and the status.
struct RootError {
    velm_status status = VELM_OK;
    std::string message;
};

// The text for a missing libarchive, after the option that needed it.
std::string missing_library_message(const std::string &reason);

class MachineRoot {
public:
    MachineRoot() = default;
    // Lets the listing order go; the temporary directory goes with it.
    ~MachineRoot();
    MachineRoot(const MachineRoot &) = delete;
    MachineRoot &operator=(const MachineRoot &) = delete;

    // `name` as -root takes it: a directory as it is, anything else as a
    // capture file.
    bool open(const std::string &name, RootError &error);
    // A capture file, whose velm-capture.txt must be there, as -replay takes it.
    bool open_capture(const std::string &file, RootError &error);

    // The option -root `name`: opened and applied, or refused (always for
    // -replay, whose capture is the machine) with its error lines on
    // `stream`. The exit status: 0 when it is in use.
    int take_root_option(const std::string &name, bool replaying, FILE *stream);

    // Makes it the system root, its directories listing as recorded.
    bool apply(RootError &error);

    const std::string &root() const { return root_; }
    // Its velm-capture.txt, when it has one.
    const Manifest *manifest() const { return manifest_ ? &*manifest_ : nullptr; }

private:
    bool unpack(const std::string &file, RootError &error);
    bool read_manifest_file(bool required, RootError &error);

    TemporaryDirectory temporary_;
    std::string root_;
    std::optional<Manifest> manifest_;
    RecordedListingOrder order_;
    bool applied_ = false;
};

}  // namespace velm::capture
