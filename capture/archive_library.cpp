/*
 * Resolves libarchive's functions at run time into one table of pointers, through which the
 * archive code makes its calls. The table is published only when complete, and the two text
 * functions turn a failed load or a failed libarchive call into words for the user. The library
 * name must be set before the first successful load, as later calls return the kept table without
 * looking at it.
 */
#include "capture/archive_library.h"

#include <dlfcn.h>

#include "text/escape.h"

namespace velm::capture {

namespace {

const char *g_library_name = "libarchive.so.13";

}  // namespace

void set_archive_library_name(const char *name) { g_library_name = name; }

const ArchiveLibrary *archive_library(std::string &error) {
    static ArchiveLibrary library;
    static bool loaded = false;
    // Only success is remembered, so a call after a failure tries the load again.
    if (loaded) return &library;
    // Never closed: the functions are used until the process ends.
    void *handle = dlopen(g_library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : g_library_name;
        return nullptr;
    }
    // Filled apart from the static table, so a missing function leaves that one untouched and
    // unloaded.
    ArchiveLibrary found;
#define VELM_ARCHIVE_LOOKUP(name)                                                  \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));     \
    if (found.name == nullptr) {                                                   \
        error = std::string(g_library_name) + ": no function " #name;              \
        return nullptr;                                                            \
    }
    VELM_ARCHIVE_FUNCTIONS(VELM_ARCHIVE_LOOKUP)
#undef VELM_ARCHIVE_LOOKUP
    library = found;
    loaded = true;
    return &library;
}

std::string missing_library_message(const std::string &reason) {
    return std::string("needs libarchive, which is not installed: install the Debian package ") + kArchivePackage +
           " (" + reason + ")";
}

std::string archive_reason(const ArchiveLibrary &library, archive *a) {
    const char *text = library.archive_error_string(a);
    return text != nullptr ? velm::text::hex_escape(text) : "unknown error";
}

}  // namespace velm::capture
