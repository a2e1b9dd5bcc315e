/*
 * Turns a list of members into a gzip-compressed tar and unpacks such a file again, judging each
 * entry before it reaches the disk. Reading starts in unpack_archive, which opens the file and
 * hands it to one Unpacker: that moves the process into the target directory, takes each entry
 * through checks of path, kind and size to libarchive's disk writer, and at the end resolves the
 * links it collected. The error texts of unpacking are sentence ends, for the caller to put behind
 * the file's name. A failed run leaves in place what was already unpacked.
 */
#include "cli/capture/capture_archive.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "sys/handles.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive *)>;

// Escapes before adding the quotes, so control bytes in an entry's name reach a message only in
// escaped form.
std::string shown(std::string_view name) {
    std::string text(1, '"');
    text += velm::text::escape_control_bytes(name);
    text += '"';
    return text;
}

// libarchive's reason, which may quote an entry's name: escaped as every
// name from outside is.
std::string library_error(const ArchiveLibrary &library, archive *a) {
    // libarchive gives null when it has recorded no error, hence the fallback. The string belongs
    // to the handle and must be used before the handle is freed.
    const char *text = library.archive_error_string(a);
    return text != nullptr ? velm::text::escape_control_bytes(text) : "unknown error";
}

// The path made plain ("./sys//x" -> "sys/x"), or nothing with `error` set
// when it is absolute or climbs with "..".
std::optional<std::string> plain_path(std::string_view name, std::string &error) {
    // Tested on the raw name, because the path rebuilt below loses a leading slash: "/etc/x" would
    // come out as "etc/x".
    if (!name.empty() && name.front() == '/') {
        error = "is refused: its entry " + shown(name) + " has an absolute path; velm unpacks nothing outside the capture";
        return std::nullopt;
    }
    std::string path;
    for (const std::string &part : path_components(name)) {
        if (part == ".") continue;
        // Refused even where it would stay inside, as in "a/../b"; it is not folded away.
        if (part == "..") {
            error = "is refused: its entry " + shown(name) + " climbs out with \"..\"; velm unpacks nothing outside the capture";
            return std::nullopt;
        }
        if (!path.empty()) path += '/';
        path += part;
    }
    // Empty for a name such as "." or "./", which is no error: unpack_entry takes it for the top
    // directory.
    return path;
}

// Whether a link at `path` to `target` stays inside the tree, taken as the
// words say; links met on the way are checked once all is unpacked.
bool stays_inside(const std::string &path, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // The depth starts as the number of directories above the link, so `path` must already be
    // plain. A link at "sys/class/net" starts at 2: "../../x" gives 1, 0, 1 and passes,
    // "../../../x" reaches -1 and is refused. The test is made at each step, since a later
    // component could bring the sum back up.
    long depth = 0;
    for (char c : path) depth += c == '/';
    for (const std::string &part : path_components(target)) {
        if (part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

// Only words the refusal of an entry; directories, regular files and links are dealt with before
// it is called.
const char *kind_name(unsigned type) {
    switch (type) {
    case AE_IFCHR:
        return "a character device";
    case AE_IFBLK:
        return "a block device";
    case AE_IFIFO:
        return "a FIFO";
    case AE_IFSOCK:
        return "a socket";
    default:
        return "of an unknown kind";
    }
}

// The working directory, back where it was when this goes: libarchive
// unpacks relative to it.
class WorkingDirectory {
public:
    // Holds the directory by descriptor, not by name, so the way back survives a rename. A failed
    // open is not reported here but makes change_to fail.
    WorkingDirectory() : saved_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~WorkingDirectory() {
        if (moved_ && saved_ && fchdir(saved_.get()) != 0) std::abort();  // relative names would go astray
    }
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;
    // Moves the whole process, so relative names used by other threads move with it. Without a
    // saved way back it does not move at all.
    bool change_to(const std::string &directory) {
        if (!saved_ || chdir(directory.c_str()) != 0) return false;
        moved_ = true;
        return true;
    }

private:
    velm::sys::Descriptor saved_;
    bool moved_ = false;
};

// One object serves one archive: bytes_ and links_ add up over the run and are not reset. The
// library is held by reference and must outlive the object.
class Unpacker {
public:
    Unpacker(const ArchiveLibrary &library, std::string into)
        : library_(library), into_(std::move(into)), in_(library.archive_read_new(), library.archive_read_free),
          disk_(library.archive_write_disk_new(), library.archive_write_free) {}
    ~Unpacker() {
        // Freeing the writer applies what it deferred (directory modes) by
        // relative names: before the working directory moves back.
        disk_.reset();
        in_.reset();
    }
    Unpacker(const Unpacker &) = delete;
    Unpacker &operator=(const Unpacker &) = delete;

    bool run(int fd, std::string &error) {
        if (!in_ || !disk_) {
            error = "libarchive could not start";
            return false;
        }
        // With tar as the only format, anything else fails at the opening or at the first header.
        // An uncompressed tar is still read, since libarchive needs no filter for it.
        library_.archive_read_support_filter_gzip(in_.get());
        library_.archive_read_support_format_tar(in_.get());
        // Backs up the checks of unpack_entry on the disk itself: nothing is written through a
        // link already unpacked, and where two entries share a path the first stays.
        library_.archive_write_disk_set_options(disk_.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                                 ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                                 ARCHIVE_EXTRACT_NO_OVERWRITE);
        if (library_.archive_read_open_fd(in_.get(), fd, 65536) != ARCHIVE_OK) {
            error = "is not a capture: " + library_error(library_, in_.get());
            return false;
        }
        // Has to come before the first entry is written, because the disk writer gets relative
        // names.
        if (!cwd_.change_to(into_)) {
            error = "cannot be unpacked into " + into_ + ": " + std::strerror(errno);
            return false;
        }
        for (size_t count = 0;; ++count) {
            archive_entry *entry = nullptr;
            int rc = library_.archive_read_next_header(in_.get(), &entry);
            if (rc == ARCHIVE_EOF) break;
            // libarchive's codes fall with severity: at ARCHIVE_WARN the entry is still usable,
            // and only what lies below ends the run.
            if (rc < ARCHIVE_WARN) {
                error = (count == 0 && !compressed() ? "is not a capture: " : "is damaged: ") +
                        library_error(library_, in_.get());
                return false;
            }
            // `count` is the number of entries already taken, so exactly 200000 pass and the next
            // is refused before it is unpacked. Entries for the top itself count too.
            if (count >= kMaxUnpackedEntries) {
                error = "is refused: it holds more than " + std::to_string(kMaxUnpackedEntries) + " entries; no capture is that large";
                return false;
            }
            if (!unpack_entry(entry, error)) return false;
        }
        // Closed explicitly because the deferred directory modes are applied here, and a failure
        // in them would go unnoticed if left to the destructor.
        if (library_.archive_write_close(disk_.get()) != ARCHIVE_OK) {
            error = "cannot be unpacked: " + library_error(library_, disk_.get());
            return false;
        }
        return links_stay_inside(error);
    }

private:
    // Whether the reader took the file for gzip data: one that fails
    // before its first entry is then a capture cut short.
    bool compressed() const {
        for (int i = 0; i < library_.archive_filter_count(in_.get()); ++i) {
            if (library_.archive_filter_code(in_.get(), i) == ARCHIVE_FILTER_GZIP) return true;
        }
        return false;
    }

    // Changes the entry in place, so that the disk writer sees the plain path and the owner-only
    // modes. True also stands for an entry that was skipped.
    bool unpack_entry(archive_entry *entry, std::string &error) {
        const char *name = library_.archive_entry_pathname(entry);
        std::optional<std::string> path = plain_path(name != nullptr ? name : "", error);
        if (!path) return false;
        if (path->empty()) return true;  // the top itself, which exists
        unsigned type = library_.archive_entry_filetype(entry);
        // Asked before the type, because a hard link may carry the type of a regular file and
        // would pass as one.
        if (library_.archive_entry_hardlink(entry) != nullptr) {
            error = "is refused: its entry " + shown(*path) + " is a hard link; a capture holds only directories, files and links";
            return false;
        }
        if (type == AE_IFDIR) {
            // The owner must be able to fill the directory and remove it later, whatever mode the
            // archive names.
            library_.archive_entry_set_perm(entry, 0700);
        } else if (type == AE_IFREG) {
            library_.archive_entry_set_perm(entry, 0600);
            la_int64_t size = library_.archive_entry_size(entry);
            // The subtraction cannot wrap, as a run ends once bytes_ passes the limit. With 200
            // MiB unpacked, 56 MiB remain, and a file declaring 57 MiB is refused before it is
            // created.
            if (size < 0 || static_cast<unsigned long long>(size) > kMaxUnpackedBytes - bytes_) {
                error = "is refused: it holds more than 256 MiB; no capture is that large";
                return false;
            }
        } else if (type == AE_IFLNK) {
            const char *target = library_.archive_entry_symlink(entry);
            if (target == nullptr || !stays_inside(*path, target)) {
                error = "is refused: its link " + shown(*path) + " points to " + shown(target != nullptr ? target : "") +
                        ", outside the capture";
                return false;
            }
            // Kept for links_stay_inside: the target may be an entry still to come, so it cannot
            // be resolved yet.
            links_.push_back(*path);
        } else {
            error = "is refused: its entry " + shown(*path) + " is " + kind_name(type) +
                    "; a capture holds only directories, files and links";
            return false;
        }
        // The writer must get the very path that was checked, not the archive's own spelling of
        // it.
        library_.archive_entry_set_pathname(entry, path->c_str());
        if (library_.archive_write_header(disk_.get(), entry) < ARCHIVE_WARN) {
            error = "cannot be unpacked: " + library_error(library_, disk_.get());
            return false;
        }
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int rc = library_.archive_read_data_block(in_.get(), &block, &size, &offset);
            // An entry without data, such as a directory or a link, ends here on the first pass.
            if (rc == ARCHIVE_EOF) break;
            if (rc < ARCHIVE_WARN) {
                error = "is damaged: " + library_error(library_, in_.get());
                return false;
            }
            // Counts the data that really arrives, over all entries together, and before the block
            // is written.
            bytes_ += size;
            if (bytes_ > kMaxUnpackedBytes) {
                error = "is refused: it holds more than 256 MiB; no capture is that large";
                return false;
            }
            if (library_.archive_write_data_block(disk_.get(), block, size, offset) < ARCHIVE_WARN) {
                error = "cannot be unpacked: " + library_error(library_, disk_.get());
                return false;
            }
        }
        if (library_.archive_write_finish_entry(disk_.get()) < ARCHIVE_WARN) {
            error = "cannot be unpacked: " + library_error(library_, disk_.get());
            return false;
        }
        return true;
    }

    // A link may lead inside by its words and outside through another link
    // ("a" -> "b/..", "b" -> ".."): where each really leads, now that all
    // are in place.
    bool links_stay_inside(std::string &error) const {
        // realpath allocates its result with malloc, hence free as the deleter. `into` has to be
        // absolute: the process already stands inside it, and a relative path would be looked up
        // from there.
        std::unique_ptr<char, decltype(&std::free)> top(realpath(into_.c_str(), nullptr), &std::free);
        if (!top) {
            error = "cannot be unpacked into " + into_ + ": " + std::strerror(errno);
            return false;
        }
        // The slash keeps siblings out: with the top at "/tmp/c", "/tmp/c2/x" does not start with
        // "/tmp/c/". A link to the top itself has no such slash and passes by the equality test
        // instead.
        std::string inside = std::string(top.get()) + "/";
        for (const std::string &link : links_) {
            std::unique_ptr<char, decltype(&std::free)> real(realpath((into_ + "/" + link).c_str(), nullptr), &std::free);
            // A link that leads nowhere cannot be followed out either.
            if (!real) continue;
            std::string_view target = real.get();
            if (target != top.get() && !target.starts_with(inside)) {
                error = "is refused: its link " + shown(link) + " leads outside the capture";
                return false;
            }
        }
        return true;
    }

    const ArchiveLibrary &library_;
    std::string into_;
    WorkingDirectory cwd_;  // declared first, so that it moves back last
    Archive in_;
    Archive disk_;
    std::vector<std::string> links_;
    unsigned long long bytes_ = 0;
};

}  // namespace

// Entries go out in the order of `members`. On failure `out` may hold part of an archive; it stays
// open either way, since libarchive does not close a FILE handed to it.
bool write_archive(const ArchiveLibrary &library, FILE *out, const std::vector<Member> &members, std::string &error) {
    Archive writer(library.archive_write_new(), library.archive_write_free);
    if (!writer || library.archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
        library.archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
        // The file ends where the compressed data does, not padded to a block.
        library.archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        library.archive_write_open_FILE(writer.get(), out) != ARCHIVE_OK) {
        error = writer ? library_error(library, writer.get()) : "libarchive could not start";
        return false;
    }
    // Taken once, so that all entries bear the same time.
    time_t now = std::time(nullptr);
    for (const Member &member : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(library.archive_entry_new(),
                                                                      library.archive_entry_free);
        if (!entry) {
            error = "libarchive could not start an entry";
            return false;
        }
        library.archive_entry_set_pathname(entry.get(), member.path.c_str());
        library.archive_entry_set_mtime(entry.get(), now, 0);
        switch (member.kind) {
        case Member::Kind::directory:
            library.archive_entry_set_filetype(entry.get(), AE_IFDIR);
            library.archive_entry_set_perm(entry.get(), 0755);
            break;
        case Member::Kind::link:
            library.archive_entry_set_filetype(entry.get(), AE_IFLNK);
            library.archive_entry_set_perm(entry.get(), 0777);
            library.archive_entry_set_symlink(entry.get(), member.data.c_str());
            break;
        case Member::Kind::file:
            library.archive_entry_set_filetype(entry.get(), AE_IFREG);
            library.archive_entry_set_perm(entry.get(), 0644);
            // The size stands in the tar header, ahead of the data, so it must be set before the
            // header is written and match the bytes that follow.
            library.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.data.size()));
            break;
        }
        if (library.archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            error = library_error(library, writer.get());
            return false;
        }
        // A short count is a failure just as a negative one is.
        if (member.kind == Member::Kind::file && !member.data.empty() &&
            library.archive_write_data(writer.get(), member.data.data(), member.data.size()) !=
                static_cast<la_ssize_t>(member.data.size())) {
            error = library_error(library, writer.get());
            return false;
        }
    }
    // The compressor may hold data back until now, so a write error can first show here.
    if (library.archive_write_close(writer.get()) != ARCHIVE_OK) {
        error = library_error(library, writer.get());
        return false;
    }
    return true;
}

bool unpack_archive(const ArchiveLibrary &library, const std::string &path, const std::string &into,
                    std::string &error) {
    // Opened before run() changes the directory, so a relative `path` counts from the caller's.
    // Declared before the Unpacker, it is also closed after the reader that uses it is gone.
    velm::sys::Descriptor fd = velm::sys::open_input(AT_FDCWD, path.c_str());
    if (!fd) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    Unpacker unpacker(library, into);
    return unpacker.run(fd.get(), error);
}

}  // namespace velm::capture
