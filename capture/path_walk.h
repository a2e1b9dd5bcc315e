#pragma once

// One path followed below a top as the kernel follows it, component by
// component: "." skipped, ".." one up, each link replaced by its target (an
// absolute one from the top again), at most 40 links. The copy of a
// machine walks the paths a run read this way; an unpacked capture walks
// its links this way, to see where they lead.

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velm::capture {

// What one path below the top is, as `look` finds it.
struct WalkedEntry {
    enum class Kind { missing, directory, link, file, unusable } kind = Kind::missing;
    std::string target;  // a link's
};

enum class WalkEnd {
    directory,        // it ends at a directory (the top included)
    file,             // at a file, with nothing after it
    missing,          // a component is not there
    not_a_directory,  // a file with more components after it
    above_top,        // ".." at the top, where `stop_above_top` asks to stop
    too_many_links,
    unusable,         // `look` could not tell (or found a device, say)
};

// Follows `pending` from the directory `at` (components below the top) and
// leaves `at` where the walk ended; `look` is asked about every path
// passed. ".." at the top stays there, as "/.." is "/", unless
// `stop_above_top`.
WalkEnd walk_path(std::vector<std::string> &at, std::deque<std::string> pending, bool stop_above_top,
                  const std::function<WalkedEntry(const std::vector<std::string> &path)> &look);

}  // namespace velm::capture
