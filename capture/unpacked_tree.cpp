/*
 * Creates a capture's directories, files and links below one top descriptor, and tells whether a
 * link stays within that tree. Each kind of entry is made the same way: parent_of opens the
 * directory that will hold it, then the last component is created relative to that descriptor. The
 * chain of open directories is kept between calls, to be shared by neighbouring entries. Link
 * targets are written unjudged; link_stays_inside resolves them against the tree as it stands, so
 * it belongs after the last entry is made.
 */
#include "capture/unpacked_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "capture/path_walk.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

std::string joined(const std::vector<std::string> &parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (!path.empty()) path += '/';
        path += parts[i];
    }
    return path;
}

std::string shown(const std::vector<std::string> &parts) {
    return "\"" + velm::text::hex_escape(joined(parts, parts.size())) + "\"";
}

// Always returns false, so that a caller can return it directly. errno comes in as a copy, since
// building the message may change it.
bool cannot_make(const std::vector<std::string> &parts, int error_number, CaptureError &error) {
    if (error_number == EEXIST) {
        error = {Fault::refused, "is refused: its entry " + shown(parts) + " comes twice; a capture names each path once"};
    } else if (error_number == ELOOP || error_number == ENOTDIR) {
        error = {Fault::refused, "is refused: its entry " + shown(parts) +
                                     " lies below a link or a file; velm unpacks nothing through a link"};
    } else {
        error = {Fault::cannot_read, "cannot be unpacked: " + shown(parts) + ": " + std::strerror(error_number)};
    }
    return false;
}

}  // namespace

// Keeps the open directories that the new path shares with the last one. With a/b/c held and
// a/b/x/f asked for, depth is 3 and kept becomes 2: c is dropped, x is opened below b, and x's
// descriptor is returned. `parts` must not be empty, or depth would wrap around.
int UnpackedTree::parent_of(const std::vector<std::string> &parts, CaptureError &error) {
    const size_t depth = parts.size() - 1;
    size_t kept = 0;
    while (kept < held_.size() && kept < depth && held_[kept].name == parts[kept]) ++kept;
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(kept), held_.end());
    int at = held_.empty() ? top_ : held_.back().fd.get();
    for (size_t i = kept; i < depth; ++i) {
        const char *name = parts[i].c_str();
        // One component for each openat, because O_NOFOLLOW covers only the last component of a
        // path.
        velm::sys::Descriptor next(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next && errno == ENOENT) {
            // EEXIST is let through: the entry appeared since the first open, and the second open,
            // with the same flags, decides whether it is a directory.
            if (mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
                cannot_make(parts, errno, error);
                return -1;
            }
            next = velm::sys::Descriptor(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!next) {
            // A link or a file where a directory should be.
            cannot_make(parts, errno == ENOTDIR ? ELOOP : errno, error);
            return -1;
        }
        at = next.get();
        held_.push_back({parts[i], std::move(next)});
    }
    return at;
}

bool UnpackedTree::make_directory(const std::vector<std::string> &parts, CaptureError &error) {
    int parent = parent_of(parts, error);
    if (parent < 0) return false;
    if (mkdirat(parent, parts.back().c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return cannot_make(parts, errno, error);
    // What is there may be a directory made on the way to an earlier entry, which is accepted. A
    // link to a directory is not, as the link itself is looked at.
    struct stat st{};
    if (fstatat(parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return true;
    return cannot_make(parts, EEXIST, error);
}

velm::sys::Descriptor UnpackedTree::make_file(const std::vector<std::string> &parts, CaptureError &error) {
    int parent = parent_of(parts, error);
    if (parent < 0) return {};
    // O_EXCL makes a second entry of the same path fail with EEXIST instead of overwriting the
    // first.
    velm::sys::Descriptor file(openat(parent, parts.back().c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) cannot_make(parts, errno, error);
    return file;
}

bool UnpackedTree::make_link(const std::vector<std::string> &parts, const std::string &target, CaptureError &error) {
    int parent = parent_of(parts, error);
    if (parent < 0) return false;
    if (symlinkat(target.c_str(), parent, parts.back().c_str()) != 0) return cannot_make(parts, errno, error);
    return true;
}

bool UnpackedTree::link_stays_inside(const std::vector<std::string> &parts, CaptureError &error) const {
    // A target is resolved from the directory holding the link. For a/b/l the walk starts in a/b:
    // a target ../../x comes out at x in the top, while ../../../x climbs above it and is refused.
    std::vector<std::string> at(parts.begin(), parts.end() - 1);
    // Every component before the one looked at is a directory of the tree,
    // checked so: the path relative to the top follows no link.
    WalkEnd end = walk_path(at, {parts.back()}, true, [this](const std::vector<std::string> &path) {
        std::string relative = joined(path, path.size());
        struct stat st{};
        if (fstatat(top_, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return WalkedEntry{errno == ENOENT ? WalkedEntry::Kind::missing : WalkedEntry::Kind::unusable, ""};
        }
        if (S_ISDIR(st.st_mode)) return WalkedEntry{WalkedEntry::Kind::directory, ""};
        if (!S_ISLNK(st.st_mode)) return WalkedEntry{WalkedEntry::Kind::file, ""};
        char target[4096];
        // readlinkat cuts a long target without saying so and adds no zero byte. A length of 4096
        // may therefore be a cut one and is refused; 4095 is the longest taken.
        ssize_t length = readlinkat(top_, relative.c_str(), target, sizeof target);
        // No absolute target is unpacked; one here could not be resolved in the tree.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] == '/') {
            return WalkedEntry{WalkedEntry::Kind::unusable, ""};
        }
        return WalkedEntry{WalkedEntry::Kind::link, std::string(target, static_cast<size_t>(length))};
    });
    switch (end) {
    case WalkEnd::directory:
    case WalkEnd::file:
    case WalkEnd::missing:  // leads nowhere, which is inside
    case WalkEnd::not_a_directory:
        return true;
    case WalkEnd::above_top:
        error = {Fault::refused, "is refused: its link " + shown(parts) + " leads outside the capture"};
        return false;
    case WalkEnd::too_many_links:
        error = {Fault::refused, "is refused: its link " + shown(parts) +
                                     " cannot be resolved in the capture: it leads through too many links"};
        return false;
    case WalkEnd::unusable:
        break;
    }
    error = {Fault::refused, "is refused: its link " + shown(parts) + " cannot be resolved in the capture"};
    return false;
}

}  // namespace velm::capture
