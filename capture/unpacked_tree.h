#pragma once

// The tree a capture unpacks into, made only through the descriptor of its
// top: every entry created with mkdirat, openat(O_CREAT|O_EXCL|O_NOFOLLOW)
// and symlinkat below directories opened one component at a time with
// O_NOFOLLOW, so that no link (one of the capture's own, or one put in
// place from outside) is ever followed while it is made.

#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "sys/handles.h"

namespace velm::capture {

class UnpackedTree {
public:
    explicit UnpackedTree(int top_fd) : top_(top_fd) {}

    // `parts`: a plain relative path (no "", "." or ".."), below the top.
    // Directories on the way are made as needed; each fails with the
    // reason when a component is a link or a file, or the entry is there
    // already (a directory may be named again).
    bool make_directory(const std::vector<std::string> &parts, CaptureError &error);
    // The new file, open for writing; empty after a failure.
    velm::sys::Descriptor make_file(const std::vector<std::string> &parts, CaptureError &error);
    bool make_link(const std::vector<std::string> &parts, const std::string &target, CaptureError &error);

    // Where the link at `parts` leads, resolved in the tree alone as the
    // kernel would resolve it there, link by link: false, with the reason,
    // when it leaves the tree or cannot be resolved in it (a loop, too many
    // links). A link to nothing there leads nowhere, which is inside.
    bool link_stays_inside(const std::vector<std::string> &parts, CaptureError &error) const;

private:
    // A directory of the tree held open for the entries after it.
    struct OpenDirectory {
        std::string name;
        velm::sys::Descriptor fd;
    };

    // The descriptor of the directory holding the last of `parts`, opened
    // component by component and made where missing; -1 after a failure.
    // It stays valid until the next call.
    int parent_of(const std::vector<std::string> &parts, CaptureError &error);

    int top_;
    // The directories of the last parent, from the top down: a capture lists
    // its entries tree by tree, so an entry shares most of them with the one
    // before. As many as an entry's path has (the unpacker refuses one more
    // than kMaxUnpackedDepth deep).
    std::vector<OpenDirectory> held_;
};

}  // namespace velm::capture
