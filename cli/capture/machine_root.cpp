/*
 * Makes a directory or a capture file the system root of a run, and clears up when the run ends. A
 * capture file is first unpacked into a temporary directory, whose path becomes the root; either
 * way the manifest at its top is then read and its listings are kept for lookup by directory.
 * Applying comes last, since it hands over the root path and a pointer to the listing order that
 * opening filled in. Failures travel back as a status and a message worded to follow the option's
 * name.
 */
#include "cli/capture/machine_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/capture/archive_library.h"
#include "cli/capture/capture_archive.h"
#include "cli/capture/machine_copy.h"
#include "cli/velm.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

// Room below the directory for the names a capture's files get there.
constexpr size_t kMaxTemporaryBase = 160;

// A TMPDIR that is relative, too long or not a directory is passed over for /tmp without an error.
std::string temporary_base() {
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/' && std::strlen(tmpdir) < kMaxTemporaryBase) {
        struct stat st{};
        if (stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
    }
    return "/tmp";
}

// Removes `name` in the directory `dir_fd` with all it holds; a link is
// removed, never followed.
void remove_tree(int dir_fd, const char *name) {
    struct stat st{};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(dir_fd, name, 0);
        return;
    }
    int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // The DIR takes over the descriptor, so closedir closes it; only when fdopendir fails is
        // it still ours to close.
        std::unique_ptr<DIR, int (*)(DIR *)> dir(fdopendir(fd), closedir);
        if (!dir) {
            close(fd);
        } else {
            // Every name first: what readdir yields while entries go is unspecified.
            std::vector<std::string> names;
            while (const dirent *entry = readdir(dir.get())) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    names.emplace_back(entry->d_name);
                }
            }
            for (const std::string &entry : names) remove_tree(dirfd(dir.get()), entry.c_str());
        }
    }
    // Tried even when the directory could not be opened, since an empty one can still be removed.
    unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

// The tree goes before the signal mask comes back, because a pending signal may end the process
// inside sigprocmask. An empty path means that create made no directory, and then only the mask is
// restored.
TemporaryDirectory::~TemporaryDirectory() {
    if (!path_.empty()) remove_tree(AT_FDCWD, path_.c_str());
    if (deferring_) sigprocmask(SIG_SETMASK, &signals_before_, nullptr);
}

bool TemporaryDirectory::create(std::string &error) {
    sigset_t deferred;
    sigemptyset(&deferred);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&deferred, signal);
    // Blocked before mkdtemp, so that none of these signals can end velm between making the
    // directory and noting its path. The old mask is put back only if this call saved it.
    deferring_ = sigprocmask(SIG_BLOCK, &deferred, &signals_before_) == 0;
    std::string base = temporary_base();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" is left out here, which gives "/velm-XXXXXX" and not "//velm-XXXXXX".
    std::string pattern = (base == "/" ? "" : base) + "/velm-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary directory in " + base + ": " + std::strerror(errno);
        return false;
    }
    path_ = pattern;
    return true;
}

const std::vector<std::string> *RecordedListingOrder::order_of(std::string_view directory) const {
    std::string_view root = velm_get_system_root();
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    // The byte after the root must be a slash: with the root "/tmp/a", "/tmp/a/sys/class" is
    // looked up as "/sys/class", while "/tmp/ab/sys" and the root itself have no recorded order.
    if (!directory.starts_with(root) || directory.size() <= root.size() || directory[root.size()] != '/') {
        return nullptr;
    }
    auto found = listings_.find(directory.substr(root.size()));
    return found == listings_.end() ? nullptr : &found->second;
}

std::string missing_library_message(const std::string &reason) {
    return std::string("needs libarchive, which is not installed: install the Debian package ") + kArchivePackage +
           " (" + reason + ")";
}

MachineRoot::~MachineRoot() {
    // The registered pointer is to order_, a member that is destroyed right after this body.
    if (applied_) velm::sys::set_listing_order(nullptr);
}

bool MachineRoot::open(const std::string &name, RootError &error) {
    struct stat st{};
    if (stat(name.c_str(), &st) != 0) {
        error = {VELM_ERR_OPEN_FILE, std::string("cannot be opened: ") + std::strerror(errno)};
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        root_ = name;
        return read_manifest_file(false, error);
    }
    return unpack(name, error) && read_manifest_file(false, error);
}

bool MachineRoot::open_capture(const std::string &file, RootError &error) {
    return unpack(file, error) && read_manifest_file(true, error);
}

bool MachineRoot::unpack(const std::string &file, RootError &error) {
    std::string reason;
    const ArchiveLibrary *library = archive_library(reason);
    if (library == nullptr) {
        error = {VELM_ERR_OPEN_FILE, missing_library_message(reason)};
        return false;
    }
    if (!temporary_.create(reason)) {
        error = {VELM_ERR_OPEN_FILE, "cannot be unpacked: " + reason};
        return false;
    }
    if (!unpack_archive(*library, file, temporary_.path(), reason)) {
        // The status hangs on the wording of the reason: one that starts with "cannot be" counts
        // as a file that cannot be opened, any other as a bad format. Rewording those messages
        // changes the exit status.
        bool unreadable = reason.starts_with("cannot be");
        error = {unreadable ? VELM_ERR_OPEN_FILE : VELM_ERR_CONF_FILE_FORMAT, reason};
        return false;
    }
    root_ = temporary_.path();
    return true;
}

bool MachineRoot::read_manifest_file(bool required, RootError &error) {
    std::string text;
    std::string path = root_ + "/" + kManifestName;
    if (read_whole_file(path, text) != FileRead::ok) {
        // When the manifest is optional, any failure to read it counts as having none; one that is
        // read but does not parse is refused either way.
        if (!required) return true;
        error = {VELM_ERR_CONF_FILE_FORMAT, std::string("is not a capture velm made: it holds no ") + kManifestName};
        return false;
    }
    std::string reason;
    manifest_ = read_manifest(text, reason);
    if (!manifest_) {
        error = {VELM_ERR_CONF_FILE_FORMAT, std::string("is not a capture this velm can read: its ") + kManifestName +
                                                " is wrong: " + reason};
        return false;
    }
    order_.set(manifest_->listings);
    return true;
}

int MachineRoot::take_root_option(const std::string &name, bool replaying, FILE *stream) {
    RootError error;
    // A status set here makes the test below skip open and apply, so nothing is unpacked for an
    // option that is refused.
    if (replaying) error = {VELM_ERR_PARAM_OUT_OF_BOUND, "cannot go with -replay, whose capture is the machine"};
    if (error.status == VELM_OK && open(name, error) && apply(error)) return 0;
    std::fprintf(stream, "Error: -root %s %s.\n", velm::text::escape_control_bytes(name).c_str(), error.message.c_str());
    velm_fprint_error_message(stream, error.status);
    return static_cast<unsigned char>(error.status);
}

bool MachineRoot::apply(RootError &error) {
    if (velm_set_system_root(root_.c_str()) != VELM_OK) {
        error = {VELM_ERR_PARAM_OUT_OF_BOUND, "is too long a path for the system root"};
        return false;
    }
    velm::sys::set_listing_order(&order_);
    applied_ = true;
    return true;
}

}  // namespace velm::capture
