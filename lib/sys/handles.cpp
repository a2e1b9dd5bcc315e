/*
 * Opens, reads, lists and maps files through handles that own what they hold. An input is opened
 * without blocking, its type is checked, and the descriptor then passes to a stdio stream or to
 * positioned reads that leave the file offset alone. Ownership moves only after the next owner
 * exists, so a failed step still closes the descriptor. Directory listings pick up the observer's
 * path and the listing order when opened by path, and later calls work from that state.
 */
#include "sys/handles.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/read_observer.h"

namespace velm::sys {

// Setting -1 makes a repeated reset harmless: a second close could otherwise hit an unrelated file
// that had since been given the same number.
void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Descriptor open_input(int dir_fd, const char *path, InputKind kind) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (kind == InputKind::attribute) {
        // Only what is no link is read unlooked-at: a link may lead to a
        // device, which pread would read, while only root can make a
        // device node in place of the file itself.
        Descriptor fd(openat(dir_fd, path, kFlags | O_NOFOLLOW));
        // With O_NOFOLLOW a link fails with ELOOP. Changing the kind sends it through the second
        // open, which follows it, and through the type checks: an attribute linked to /dev/zero
        // ends in ENODEV.
        if (fd || errno != ELOOP) return fd;
        kind = InputKind::regular_file;
    }
    Descriptor fd(openat(dir_fd, path, kFlags));
    if (!fd) return fd;
    struct stat st{};
    if (fstat(fd.get(), &st) != 0) return {};
    int refused = 0;
    if (S_ISREG(st.st_mode)) {
        // Reads of a regular file never wait; O_NONBLOCK does not change them.
        return fd;
    } else if (S_ISDIR(st.st_mode)) {
        refused = EISDIR;
    } else if (S_ISCHR(st.st_mode) && kind == InputKind::regular_file_or_device) {
        // The device was opened non-blocking only so that the open could not hang; its reader gets
        // ordinary blocking behaviour back, or no descriptor if the flags cannot be changed.
        int flags = fcntl(fd.get(), F_GETFL);
        if (flags >= 0 && fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
        refused = errno;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        refused = ENODEV;
    } else {
        refused = ENXIO;
    }
    // Closed before errno is set, since close may overwrite errno.
    fd.reset();
    errno = refused;
    return fd;
}

// Short reads are continued: if 10 bytes are asked for and pread gives 4, the next call asks for 6
// at offset + 4. An error after that still returns the 4.
size_t read_at(int fd, void *out, size_t n, long long offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, static_cast<char *>(out) + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end of the file, or bytes the file would not give
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t read_once(int fd, void *out, size_t n, long long offset) {
    for (;;) {
        ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
}

// If fdopen fails, `fd` still owns the descriptor and closes it on return; releasing it earlier
// would leak it.
File::File(Descriptor fd) {
    if (!fd) return;
    stream_ = fdopen(fd.get(), "r");
    if (stream_ != nullptr) fd.release();
}

FILE *File::open_stream(const std::string &path, const char *mode) {
    // "r" and "rb" take the checked open; "r+" also writes, so it goes to fopen.
    bool read_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
    if (read_only) {
        Descriptor fd = open_input(AT_FDCWD, path.c_str());
        if (!fd) return nullptr;
        FILE *stream = fdopen(fd.get(), mode);
        if (stream != nullptr) fd.release();
        return stream;
    }
    FILE *stream = std::fopen(path.c_str(), mode);
    if (stream == nullptr) return nullptr;
    struct stat st{};
    if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}

Directory::Directory(const std::string &path) : dir_(opendir(path.c_str())) {
    if (dir_ == nullptr) return;
    // The path is kept only if an observer is set now; one set later is not told of this listing.
    // `order_` is borrowed, so the names must outlive their use here.
    if (read_observer() != nullptr) observed_ = path;
    if (const ListingOrder *order = listing_order()) order_ = order->order_of(path);
}

Directory Directory::listing_of(int dir_fd) {
    Directory listing;
    // A descriptor of its own, with its own reading position.
    Descriptor fd(openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) listing.dir_ = fdopendir(fd.get());
    if (listing.dir_ != nullptr) fd.release();
    return listing;
}

// Overwrites `dir_` without closing it, so this object must hold no open stream; move assignment
// resets first.
void Directory::take(Directory &other) {
    dir_ = std::exchange(other.dir_, nullptr);
    observed_ = std::move(other.observed_);
    order_ = std::exchange(other.order_, nullptr);
    ordered_ = std::move(other.ordered_);
    position_ = std::exchange(other.position_, 0);
    filled_ = std::exchange(other.filled_, false);
}

const dirent *Directory::next() {
    if (dir_ == nullptr) return nullptr;
    const dirent *entry = order_ != nullptr ? next_in_order() : readdir(dir_);
    if (entry != nullptr && !observed_.empty()) {
        // Asked for again on each entry, as the observer may have been cleared since the directory
        // was opened.
        if (ReadObserver *observer = read_observer()) observer->listed(observed_, entry->d_name);
    }
    return entry;
}

void Directory::rewind() {
    if (dir_ == nullptr) return;
    rewinddir(dir_);
    // An ordered listing has already read the stream to its end, so it is refilled from the
    // rewound stream at the next call.
    filled_ = false;
    position_ = 0;
}

void Directory::reset() {
    if (dir_ != nullptr) closedir(std::exchange(dir_, nullptr));
    observed_.clear();
    order_ = nullptr;
    ordered_.clear();
    position_ = 0;
    filled_ = false;
}

Mapping::Mapping(int fd, size_t length, long long offset) {
    if (length == 0 || offset < 0) return;
    // Pages of a regular file beyond its end fault when touched; a window
    // that does not fit in the file (a captured memory image) is refused.
    struct stat st{};
    if (fstat(fd, &st) != 0) return;
    // The offset is compared first so that the subtraction cannot go negative. In an 8192-byte
    // file, offset 4096 with length 4096 fits, while length 4097 is refused. Devices skip this
    // test, as their st_size does not tell their extent.
    if (S_ISREG(st.st_mode) &&
        (offset > st.st_size || length > static_cast<unsigned long long>(st.st_size - offset))) {
        return;
    }
    void *p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return;
    data_ = p;
    length_ = length;
}

Mapping::~Mapping() {
    if (data_ != nullptr) munmap(data_, length_);
}

Mapping &Mapping::operator=(Mapping &&other) noexcept {
    // Without this test, self-assignment would unmap the window and lose it.
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, length_);
        data_ = other.data_;
        length_ = other.length_;
        other.data_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

}  // namespace velm::sys
