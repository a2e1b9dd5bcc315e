/*
 * Unpacks a gzip-compressed tar archive into a directory and stops at the first entry it will not
 * take. Unpacker::run opens the outer reader on the file, then the inner one on next_block, which
 * pulls the uncompressed blocks out of the outer reader whenever the inner one asks for more. Each
 * header goes to unpack_entry, which checks name and kind before UnpackedTree makes anything. The
 * links are noted on the way and resolved only after the last entry. Failures are left in error_,
 * or in stop_ when they arise inside the callback, and run returns the reason.
 */
#include "capture/unpacker.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "capture/member.h"
#include "capture/temporary_directory.h"
#include "capture/unpacked_tree.h"
#include "sys/handles.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive *)>;

constexpr const char *kTooLarge = "is refused: it holds more than 256 MiB; no capture is that large";
constexpr const char *kInterrupted = "was not unpacked: velm was interrupted";

// The components of a path made plain ("./sys//x" -> "sys", "x"), or
// nothing with `error` set when it is absolute, climbs with ".." or lies
// deeper than any capture's.
std::optional<std::vector<std::string>> plain_path(std::string_view name, CaptureError &error) {
    if (!name.empty() && name.front() == '/') {
        error = {Fault::refused, "is refused: its entry " + velm::text::quoted(name) +
                                     " has an absolute path; velm unpacks nothing outside the capture"};
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (std::string &part : path_components(name)) {
        if (part == ".") continue;
        if (part == "..") {
            error = {Fault::refused, "is refused: its entry " + velm::text::quoted(name) +
                                         " climbs out with \"..\"; velm unpacks nothing outside the capture"};
            return std::nullopt;
        }
        parts.push_back(std::move(part));
    }
    // Counted after "." is dropped, so "./" in front costs nothing. 64 components pass, 65 are
    // refused.
    if (parts.size() > kMaxUnpackedDepth) {
        // The name is cut to 200 bytes, as one refused here can be very long.
        error = {Fault::refused, "is refused: its entry " + velm::text::quoted(name.substr(0, 200)) + "... lies more than " +
                                     std::to_string(kMaxUnpackedDepth) + " directories deep; no capture is"};
        return std::nullopt;
    }
    return parts;
}

// Whether a link at `parts` to `target` stays inside the tree, taken as
// the words say; where links met on the way lead is checked once all is
// unpacked.
bool stays_inside(const std::vector<std::string> &parts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // The depth of the directory holding the link, from which the target is counted. For a link
    // "a/b/l" it is 2: "../../x" goes 1, 0, 1 and stays inside, while "../../../x" reaches -1 and
    // is refused, even if later words would lead back down.
    long depth = static_cast<long>(parts.size()) - 1;
    for (const std::string &part : path_components(target)) {
        if (part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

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

// Two readers: the outer one takes the gzip stream apart into the tar
// stream, which the inner one reads entry by entry. Between them every
// byte of the tar stream passes here, to be counted against the limit
// (extended headers, which no entry shows, among them) and to give a
// pending signal its chance between any two blocks.
class Unpacker {
public:
    // Both readers are made here without a check; run tests them before their first use.
    Unpacker(const ArchiveLibrary &library, int into_fd)
        : library_(library), tree_(into_fd), outer_(library.archive_read_new(), library.archive_read_free),
          inner_(library.archive_read_new(), library.archive_read_free) {}

    // May be called once only: the readers, the tallies and the set of seen names all carry the
    // state of one archive.
    CaptureError run(int fd) {
        if (!outer_ || !inner_) return {Fault::cannot_read, "cannot be unpacked: libarchive could not start"};
        // The order matters: opening the inner reader may already call next_block, which needs the
        // outer one to stand at its entry's data.
        if (!open_outer(fd) || !open_inner()) return error_;
        for (size_t count = 0;; ++count) {
            if (signal_pending()) return {Fault::interrupted, kInterrupted};
            archive_entry *entry = nullptr;
            int rc = library_.archive_read_next_header(inner_.get(), &entry);
            if (rc == ARCHIVE_EOF) break;
            // Warnings pass and the entry is still unpacked; only codes below ARCHIVE_WARN, the
            // failed and fatal ones, end the run.
            if (rc < ARCHIVE_WARN) return stream_error();
            // `count` is the number of entries already unpacked. An archive of exactly 200000
            // meets the end of the archive before this test; entry 200001 is refused before
            // anything is made of it.
            if (count >= kMaxUnpackedEntries) {
                return {Fault::refused, "is refused: it holds more than " + std::to_string(kMaxUnpackedEntries) +
                                            " entries; no capture is that large"};
            }
            if (!unpack_entry(entry)) return error_;
        }
        // stays_inside judged the words alone, and a link may lead through another that comes
        // later in the archive. With "b" to "." and "l" to "b/../x", the words of "l" count 1, 0,
        // 1 and pass, yet "b" is the top itself and its ".." lies above it. Only the finished tree
        // shows this.
        for (const std::vector<std::string> &link : links_) {
            if (signal_pending()) return {Fault::interrupted, kInterrupted};
            if (!tree_.link_stays_inside(link, error_)) return error_;
        }
        return {};
    }

private:
    bool open_outer(int fd) {
        // The raw format takes the content as one entry without looking into it, so a file that is
        // not compressed can be opened as well; compressed() is what tells them apart afterwards.
        library_.archive_read_support_filter_gzip(outer_.get());
        library_.archive_read_support_format_raw(outer_.get());
        archive_entry *raw = nullptr;
        if (library_.archive_read_open_fd(outer_.get(), fd, 65536) != ARCHIVE_OK ||
            library_.archive_read_next_header(outer_.get(), &raw) != ARCHIVE_OK) {
            error_ = {Fault::not_a_capture, "is not a capture: " + archive_reason(library_, outer_.get())};
            return false;
        }
        if (!compressed()) {
            error_ = {Fault::not_a_capture, plain_tar(fd) ? "is not a capture: it is a tar archive without gzip "
                                                            "compression; velm reads captures as .tar.gz only"
                                                          : "is not a capture: it is not gzip-compressed"};
            return false;
        }
        return true;
    }

    bool open_inner() {
        library_.archive_read_support_format_tar(inner_.get());
        if (library_.archive_read_open(inner_.get(), this, nullptr, &Unpacker::next_block, nullptr) != ARCHIVE_OK) {
            stream_error();
            return false;
        }
        return true;
    }

    bool compressed() const {
        // libarchive lists each filter it applied to the input, so the gzip one is looked for at
        // every place in the chain.
        for (int i = 0; i < library_.archive_filter_count(outer_.get()); ++i) {
            if (library_.archive_filter_code(outer_.get(), i) == ARCHIVE_FILTER_GZIP) return true;
        }
        return false;
    }

    // Whether the file begins with a tar header ("ustar" at byte 257).
    static bool plain_tar(int fd) {
        char magic[5] = {};
        return velm::sys::read_at(fd, magic, sizeof magic, 257) == sizeof magic && std::memcmp(magic, "ustar", 5) == 0;
    }

    // libarchive hands back the pointer given to archive_read_open, here the Unpacker, and this
    // passes the call on to the member of the same name.
    static la_ssize_t next_block(archive *, void *self, const void **block) {
        auto *unpacker = static_cast<Unpacker *>(self);
        return unpacker->next_block(block);
    }

    // Follows libarchive's contract for a read callback: the size of the block, 0 at the end, -1
    // on failure. The block stays in the outer reader's memory and is not copied. A failure leaves
    // its reason in stop_, since the inner reader learns only that reading failed.
    la_ssize_t next_block(const void **block) {
        if (signal_pending()) {
            stop_ = {Fault::interrupted, kInterrupted};
            return -1;
        }
        size_t size = 0;
        la_int64_t offset = 0;
        int rc = library_.archive_read_data_block(outer_.get(), block, &size, &offset);
        if (rc == ARCHIVE_EOF) return 0;
        if (rc < ARCHIVE_WARN) {
            stop_ = {Fault::damaged, "is damaged: " + archive_reason(library_, outer_.get())};
            return -1;
        }
        // Counted before the block is handed on, so the inner reader never sees the block that
        // crosses the limit.
        stream_bytes_ += size;
        if (stream_bytes_ > kMaxUnpackedBytes) {
            stop_ = {Fault::refused, kTooLarge};
            return -1;
        }
        return static_cast<la_ssize_t>(size);
    }

    // What stopped the inner reader: a reason of our own from between the
    // readers, else its own.
    CaptureError stream_error() {
        // error_ is set as well as returned, because open_inner and copy_data report only false
        // and leave run to return error_.
        if (stop_) return error_ = stop_;
        return error_ = {Fault::damaged, "is damaged: " + archive_reason(library_, inner_.get())};
    }

    bool refuse(std::string message) {
        error_ = {Fault::refused, std::move(message)};
        return false;
    }

    bool unpack_entry(archive_entry *entry) {
        const char *name = library_.archive_entry_pathname(entry);
        std::optional<std::vector<std::string>> parts = plain_path(name != nullptr ? name : "", error_);
        if (!parts) return false;
        if (parts->empty()) return true;  // the top itself, which exists
        std::string path = parts->front();
        for (size_t i = 1; i < parts->size(); ++i) path += "/" + (*parts)[i];
        // The key is the plain path, so "./a" and "a" count as the same name. A directory listed
        // twice is refused here, whereas one that was only made as a parent is not in the set and
        // may still be listed once.
        if (!seen_.insert(path).second) {
            return refuse("is refused: its entry " + velm::text::quoted(path) + " comes twice; a capture names each path once");
        }
        // Asked before the type, as libarchive keeps a hard link's target in a field of its own
        // and not as a file type.
        if (library_.archive_entry_hardlink(entry) != nullptr) {
            return refuse("is refused: its entry " + velm::text::quoted(path) +
                          " is a hard link; a capture holds only directories, files and links");
        }
        unsigned type = library_.archive_entry_filetype(entry);
        if (type == AE_IFDIR) return tree_.make_directory(*parts, error_);
        if (type == AE_IFLNK) {
            const char *target = library_.archive_entry_symlink(entry);
            if (target == nullptr || !stays_inside(*parts, target)) {
                return refuse("is refused: its link " + velm::text::quoted(path) + " points to " +
                              velm::text::quoted(target != nullptr ? target : "") + ", outside the capture");
            }
            // Noted for the check at the end of run, which needs the whole tree.
            links_.push_back(*parts);
            return tree_.make_link(*parts, target, error_);
        }
        if (type != AE_IFREG) {
            return refuse("is refused: its entry " + velm::text::quoted(path) + " is " + kind_name(type) +
                          "; a capture holds only directories, files and links");
        }
        if (library_.archive_entry_sparse_count(entry) > 0) {
            return refuse("is refused: its entry " + velm::text::quoted(path) + " is a sparse file; velm writes none");
        }
        la_int64_t size = library_.archive_entry_size(entry);
        // file_bytes_ never exceeds the limit, so the subtraction cannot wrap. After 200 MiB of
        // files, one of 56 MiB still fits and one of 57 is refused, before the file is made.
        if (size < 0 || static_cast<unsigned long long>(size) > kMaxUnpackedBytes - file_bytes_) return refuse(kTooLarge);
        file_bytes_ += static_cast<unsigned long long>(size);
        velm::sys::Descriptor file = tree_.make_file(*parts, error_);
        // Both calls leave their reason in error_, so false is enough here.
        return file && copy_data(file.get(), path);
    }

    bool copy_data(int fd, const std::string &path) {
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int rc = library_.archive_read_data_block(inner_.get(), &block, &size, &offset);
            if (rc == ARCHIVE_EOF) return true;
            if (rc < ARCHIVE_WARN) {
                stream_error();
                return false;
            }
            const char *bytes = static_cast<const char *>(block);
            while (size > 0) {
                // pwrite may take only part of a block. The pointer, the rest and the offset then
                // move on together: 4096 bytes at offset 0 with 1000 written leave 3096 to write
                // at offset 1000. An interrupted call is repeated unchanged.
                ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) {
                    error_ = {Fault::cannot_read, "cannot be unpacked: " + velm::text::quoted(path) + ": " + std::strerror(errno)};
                    return false;
                }
                bytes += written;
                size -= static_cast<size_t>(written);
                offset += written;
            }
        }
    }

    const ArchiveLibrary &library_;
    UnpackedTree tree_;
    // Declared before inner_ and so destroyed after it: the inner reader draws its blocks from
    // this one and must go first.
    Archive outer_;
    Archive inner_;
    std::set<std::string> seen_;
    std::vector<std::vector<std::string>> links_;
    // Two separate tallies against the same limit: this one holds the bytes that came through
    // next_block, file_bytes_ the sizes the headers declare.
    unsigned long long stream_bytes_ = 0;
    unsigned long long file_bytes_ = 0;
    CaptureError error_;
    CaptureError stop_;
};

}  // namespace

CaptureError unpack_archive(const ArchiveLibrary &library, const std::string &path, int into_fd) {
    velm::sys::Descriptor fd = velm::sys::open_input(AT_FDCWD, path.c_str());
    if (!fd) return {Fault::cannot_read, std::string("cannot be opened: ") + std::strerror(errno)};
    // Made after `fd` and so destroyed before it; the outer reader never outlives the descriptor
    // it reads.
    Unpacker unpacker(library, into_fd);
    return unpacker.run(fd.get());
}

}  // namespace velm::capture
