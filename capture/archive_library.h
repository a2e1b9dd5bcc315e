#pragma once

// libarchive, loaded when a capture is written or read and never linked:
// linked, it and the libraries it pulls in (compression, XML, ICU, the C++
// runtime) would be loaded by every run of velm. The functions are typed
// by the library's own header.

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace velm::capture {

// The functions velm uses, as X(name) lines.
#define VELM_ARCHIVE_FUNCTIONS(X)                 \
    X(archive_error_string)                       \
    X(archive_filter_code)                        \
    X(archive_filter_count)                       \
    X(archive_entry_new)                          \
    X(archive_entry_free)                         \
    X(archive_entry_filetype)                     \
    X(archive_entry_hardlink)                     \
    X(archive_entry_pathname)                     \
    X(archive_entry_set_filetype)                 \
    X(archive_entry_set_mtime)                    \
    X(archive_entry_set_pathname)                 \
    X(archive_entry_set_perm)                     \
    X(archive_entry_set_size)                     \
    X(archive_entry_set_symlink)                  \
    X(archive_entry_size)                         \
    X(archive_entry_sparse_count)                 \
    X(archive_entry_symlink)                      \
    X(archive_read_new)                           \
    X(archive_read_support_filter_gzip)           \
    X(archive_read_support_format_raw)            \
    X(archive_read_support_format_tar)            \
    X(archive_read_open)                          \
    X(archive_read_open_fd)                       \
    X(archive_read_next_header)                   \
    X(archive_read_data_block)                    \
    X(archive_read_free)                          \
    X(archive_write_new)                          \
    X(archive_write_add_filter_gzip)              \
    X(archive_write_set_format_pax_restricted)    \
    X(archive_write_set_bytes_in_last_block)      \
    X(archive_write_open_FILE)                    \
    X(archive_write_header)                       \
    X(archive_write_data)                         \
    X(archive_write_close)                        \
    X(archive_write_free)

struct ArchiveLibrary {
#define VELM_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    VELM_ARCHIVE_FUNCTIONS(VELM_ARCHIVE_MEMBER)
#undef VELM_ARCHIVE_MEMBER
};

// The Debian package that carries it, for the message when it is missing.
inline constexpr const char *kArchivePackage = "libarchive13";

// The library, loaded at the first call and kept; null when it cannot be
// loaded, with the reason in `error` ("libarchive.so.13: cannot open shared
// object file: ...").
const ArchiveLibrary *archive_library(std::string &error);

// The text for a missing libarchive, after the option that needed it.
std::string missing_library_message(const std::string &reason);

// libarchive's reason for what failed on `a`, which may quote an entry's
// name: escaped as every name from outside is.
std::string archive_reason(const ArchiveLibrary &library, archive *a);

// The file name that archive_library() loads; tests name one that cannot
// be found, to see the message a machine without the package gives.
void set_archive_library_name(const char *name);

}  // namespace velm::capture
