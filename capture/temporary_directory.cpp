/*
 * Makes, checks and removes one directory by way of descriptors. create() first holds the signals
 * back and ignores SIGPIPE, then opens and checks the base, makes a randomly named directory there
 * and checks what it opened. The destructor goes the other way: contents, directory, SIGPIPE, and
 * the signal mask last. remove_contents and remove_entry call each other to work down a tree.
 */
#include "capture/temporary_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "text/escape.h"

namespace velm::capture {

namespace {

// Room below the directory for the names a capture's files get there.
constexpr size_t kMaxTemporaryBase = 160;
// Both the blocking and signal_pending go by this list, so a signal added here is held back and
// noticed alike.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kHeldSignals) sigaddset(&set, signal);
    return set;
}

// A TMPDIR that is unset, relative, 160 bytes or longer, or no directory gives way to /tmp without
// an error.
std::string temporary_base() {
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/' && std::strlen(tmpdir) < kMaxTemporaryBase) {
        struct stat st{};
        if (stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
    }
    return "/tmp";
}

// Why the directory `base` is no place for root's private files, or "".
std::string unsafe_base(const struct stat &st) {
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        return "it belongs to another account (uid " + std::to_string(st.st_uid) + ")";
    }
    // Mode 1777, usual for /tmp, passes; 0777 and 0775 do not. With the sticky bit, an account
    // that may write there still cannot rename or remove another's entries.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        return "others may write to it and it has no sticky bit";
    }
    return "";
}

// "velm-" and six random letters or digits.
std::string random_name() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char &byte : bytes) byte = static_cast<unsigned char>(std::rand());
    }
    std::string name = "velm-";
    // The -1 leaves out the terminating zero, so 62 characters remain: a byte of 200 gives 200 %
    // 62 = 14, the letter "o".
    for (unsigned char byte : bytes) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

void remove_entry(int dir_fd, const char *name) {
    // unlinkat without flags fails on a directory, with EISDIR on Linux and EPERM under POSIX.
    // After any other error the entry is left where it is.
    if (unlinkat(dir_fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
    int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        remove_contents(fd);
        close(fd);
    }
    unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

void remove_contents(int dir_fd) {
    // A descriptor of its own, since closedir closes the one the stream was given and `dir_fd`
    // stays the caller's.
    int listed = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(fdopendir(listed), closedir);
    if (!dir) {
        close(listed);
        return;
    }
    // Every name first: what readdir yields while entries go is unspecified.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    // Closed before going down, or each level would hold a second descriptor during the recursion.
    dir.reset();
    for (const std::string &name : names) remove_entry(dir_fd, name.c_str());
}

// A signal stays pending only while blocked, so this is of use between create() and the
// destructor.
bool signal_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return false;
    for (int signal : kHeldSignals) {
        if (sigismember(&pending, signal) != 1) continue;
        // One that velm was started ignoring (SIGINT of a background job)
        // ends nothing once let through.
        struct sigaction action{};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        return true;
    }
    return false;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (dir_) {
        remove_contents(dir_.get());
        dir_.reset();
        unlinkat(base_.get(), name_.c_str(), AT_REMOVEDIR);
    }
    if (pipe_ignored_) sigaction(SIGPIPE, &pipe_before_, nullptr);
    // Last of all: a signal that waited is delivered here and may end the process, so nothing
    // after it can be counted on.
    if (deferring_) sigprocmask(SIG_SETMASK, &signals_before_, nullptr);
}

// To be called once per object: a second call would save the blocked mask as the one to restore.
// After a failure the signals stay held until the destructor runs.
bool TemporaryDirectory::create(std::string &error) {
    sigset_t held = held_signals();
    deferring_ = sigprocmask(SIG_BLOCK, &held, &signals_before_) == 0;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_ignored_ = sigaction(SIGPIPE, &ignore, &pipe_before_) == 0;

    std::string base = temporary_base();
    std::string shown = velm::text::hex_escape(base);
    base_ = velm::sys::Descriptor(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!base_ || fstat(base_.get(), &st) != 0) {
        error = "cannot make a temporary directory in " + shown + ": " + std::strerror(errno);
        return false;
    }
    if (std::string unsafe = unsafe_base(st); !unsafe.empty()) {
        error = "cannot make a temporary directory in " + shown + ", refused as TMPDIR: " + unsafe;
        return false;
    }
    for (int attempt = 0; attempt < 100 && !dir_; ++attempt) {
        std::string name = random_name();
        if (mkdirat(base_.get(), name.c_str(), 0700) != 0) {
            // Only a name already taken is worth another try; other errors would come back with
            // any name.
            if (errno == EEXIST) continue;
            error = "cannot make a temporary directory in " + shown + ": " + std::strerror(errno);
            return false;
        }
        name_ = name;
        dir_ = velm::sys::Descriptor(openat(base_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat made{};
    // Whatever the umask took away of 0700 (the owner checked below).
    if (dir_) fchmod(dir_.get(), 0700);
    // The mask 07777 takes in the set-id and sticky bits, so the mode must be 0700 exactly; 02700
    // is refused.
    if (!dir_ || fstat(dir_.get(), &made) != 0 || made.st_uid != geteuid() || (made.st_mode & 07777) != 0700) {
        // Gone or replaced between the two calls: nothing of it is used.
        dir_.reset();
        error = "cannot make a temporary directory in " + shown + ": it was replaced as it was made";
        return false;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" becomes empty here, giving "/velm-..." with one slash instead of two.
    path_ = (base == "/" ? "" : base) + "/" + name_;
    return true;
}

}  // namespace velm::capture
