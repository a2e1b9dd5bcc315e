/*
 * Puts another machine's tree in place of the system root. A directory is used where it stands,
 * while an archive is first unpacked into the temporary directory; either way a manifest found
 * there then fills the listing order. apply must follow a successful open, since it uses the root
 * and order which that left, and the destructor undoes it.
 */
#include "capture/machine_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "capture/archive_library.h"
#include "capture/unpacker.h"
#include "capture/whole_file.h"
#include "text/escape.h"

namespace velm::capture {

MachineRoot::~MachineRoot() {
    // This body runs before the members are destroyed, so the listing order no longer points at
    // order_ by the time order_ and the temporary directory go.
    if (!applied_) return;
    velm::sys::set_listing_order(previous_order_);
    velm_set_system_root(previous_root_.c_str());
}

CaptureError MachineRoot::open(const std::string &name) {
    struct stat st{};
    if (stat(name.c_str(), &st) != 0) return {Fault::cannot_read, std::string("cannot be opened: ") + std::strerror(errno)};
    if (S_ISDIR(st.st_mode)) {
        root_ = name;
        return read_manifest_file(false);
    }
    if (CaptureError error = unpack(name)) return error;
    return read_manifest_file(false);
}

CaptureError MachineRoot::open_capture(const std::string &file) {
    if (CaptureError error = unpack(file)) return error;
    return read_manifest_file(true);
}

CaptureError MachineRoot::unpack(const std::string &file) {
    std::string reason;
    const ArchiveLibrary *library = archive_library(reason);
    if (library == nullptr) return {Fault::cannot_read, missing_library_message(reason)};
    if (!temporary_.create(reason)) return {Fault::cannot_read, "cannot be unpacked: " + reason};
    if (CaptureError error = unpack_archive(*library, file, temporary_.fd())) return error;
    // Set only once the archive is unpacked; a failure above leaves root_ as it was.
    root_ = temporary_.path();
    return {};
}

CaptureError MachineRoot::read_manifest_file(bool required) {
    std::string text;
    // An unpacked capture is read through its directory's descriptor.
    bool unpacked = temporary_.fd() >= 0;
    std::string path = unpacked ? std::string(kManifestName) : root_ + "/" + kManifestName;
    if (read_whole_file(unpacked ? temporary_.fd() : AT_FDCWD, path, text) != FileRead::ok) {
        // When not required, a manifest that cannot be read counts as absent and order_ stays as
        // it was; one that reads but is wrong is still refused below.
        if (!required) return {};
        return {Fault::not_a_capture, std::string("is not a capture velm made: it holds no ") + kManifestName};
    }
    std::string reason;
    manifest_ = read_manifest(text, reason);
    if (!manifest_) {
        return {Fault::not_a_capture,
                std::string("is not a capture this velm can read: its ") + kManifestName + " is wrong: " + reason};
    }
    order_.set(manifest_->listings);
    return {};
}

int MachineRoot::take_root_option(const std::string &name, bool replaying, FILE *stream,
                                  const std::function<void(FILE *, int)> &print_error) {
    CaptureError error;
    if (replaying) {
        // The assignment is the test: apply runs only when open reports no fault, and error then
        // holds its result.
        error = {Fault::misused, "cannot go with -replay, whose capture is the machine"};
    } else if (!(error = open(name))) {
        error = apply();
    }
    if (!error) return 0;
    velm_status status = fault_status(error.fault);
    std::fprintf(stream, "Error: -root %s %s.\n", velm::text::hex_escape(name).c_str(), error.message.c_str());
    print_error(stream, status);
    return static_cast<unsigned char>(status);
}

CaptureError MachineRoot::apply() {
    std::string previous = velm_get_system_root();
    if (velm_set_system_root(root_.c_str()) != VELM_OK) {
        return {Fault::misused, "is too long a path for the system root"};
    }
    // Saved only after the new root is accepted, with applied_ set last, so a refused root leaves
    // the destructor nothing to undo.
    previous_root_ = std::move(previous);
    previous_order_ = velm::sys::listing_order();
    velm::sys::set_listing_order(&order_);
    applied_ = true;
    return {};
}

int MachineRoot::finish(int status) const {
    // Only while SIGPIPE is ignored, for a capture unpacked; else a closed
    // pipe ends velm as it ends any command.
    if (temporary_.fd() < 0) return status;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    // The stream's error flag may come from an earlier write while this flush succeeds, so errno
    // can be 0; EIO is reported then.
    int failure = errno;
    std::fprintf(stderr, "velm: standard output: %s\n", std::strerror(failure != 0 ? failure : EIO));
    return static_cast<unsigned char>(VELM_ERR_CLOSE_FILE);
}

}  // namespace velm::capture
