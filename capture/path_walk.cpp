/*
 * Resolves a path with a queue of names still to follow and a stack, `at`, of those already
 * passed, asking `look` about each name pushed.
 */
#include "capture/path_walk.h"

#include "capture/member.h"

namespace velm::capture {

namespace {

// As the kernel gives up on a path.
constexpr int kMaxLinksFollowed = 40;

}  // namespace

WalkEnd walk_path(std::vector<std::string> &at, std::deque<std::string> pending, bool stop_above_top,
                  const std::function<WalkedEntry(const std::vector<std::string> &path)> &look) {
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (at.empty() && stop_above_top) return WalkEnd::above_top;
            if (!at.empty()) at.pop_back();
            continue;
        }
        at.push_back(std::move(part));
        WalkedEntry entry = look(at);
        switch (entry.kind) {
        case WalkedEntry::Kind::missing:
            return WalkEnd::missing;
        case WalkedEntry::Kind::unusable:
            return WalkEnd::unusable;
        case WalkedEntry::Kind::directory:
            break;
        case WalkedEntry::Kind::file:
            // `at` keeps the file's own name. Even a "." still pending makes this not_a_directory.
            return pending.empty() ? WalkEnd::file : WalkEnd::not_a_directory;
        case WalkedEntry::Kind::link: {
            if (++links > kMaxLinksFollowed) return WalkEnd::too_many_links;
            // A relative target counts from the link's directory, so the link's own name goes
            // first: at sys/class/net/eth0, "../../devices/x" leaves sys/class/net, queues four
            // names and leads to sys/devices/x.
            at.pop_back();
            if (!entry.target.empty() && entry.target.front() == '/') at.clear();
            std::vector<std::string> inner = path_components(entry.target);
            pending.insert(pending.begin(), inner.begin(), inner.end());
            break;
        }
        }
    }
    return WalkEnd::directory;
}

}  // namespace velm::capture
