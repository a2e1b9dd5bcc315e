/*
 * Streams the members, in the order given, through libarchive into an already open FILE. The
 * writer is configured and opened first; each member then gets a header and, for a file with
 * content, its bytes; a final close completes the archive. The first failing step stops the work
 * and leaves its reason in the error text, by which time part of the output may already be
 * written.
 */
#include "capture/archive_writer.h"

#include <ctime>
#include <memory>


namespace velm::capture {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive *)>;

}  // namespace

bool write_archive(const ArchiveLibrary &library, FILE *out, const std::vector<Member> &members, std::string &error) {
    Archive writer(library.archive_write_new(), library.archive_write_free);
    if (!writer || library.archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
        library.archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK ||
        // The file ends where the compressed data does, not padded to a block.
        library.archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        library.archive_write_open_FILE(writer.get(), out) != ARCHIVE_OK) {
        // Without a writer there is no object to ask for a reason, hence the fixed text.
        error = writer ? archive_reason(library, writer.get()) : "libarchive could not start";
        return false;
    }
    // Taken once, so that all entries carry the same modification time.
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
            // A tar header precedes the data and states its length, so the size must be set before
            // the header is written.
            library.archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.data.size()));
            break;
        }
        // Result codes are negative and fall with severity: ARCHIVE_WARN is -20 and ARCHIVE_FAILED
        // -25, so a warning passes and anything worse stops.
        if (library.archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            error = archive_reason(library, writer.get());
            return false;
        }
        // The call returns the number of bytes taken, so a short count fails just as a negative
        // code does.
        if (member.kind == Member::Kind::file && !member.data.empty() &&
            library.archive_write_data(writer.get(), member.data.data(), member.data.size()) !=
                static_cast<la_ssize_t>(member.data.size())) {
            error = archive_reason(library, writer.get());
            return false;
        }
    }
    // Closing writes the end of the tar and the compressed data still held back, so a full disk
    // may show only here.
    if (library.archive_write_close(writer.get()) != ARCHIVE_OK) {
        error = archive_reason(library, writer.get());
        return false;
    }
    return true;
}

}  // namespace velm::capture
