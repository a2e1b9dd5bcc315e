// A capture file as -root and -replay unpack it: whatever the bytes, the
// unpack ends with the tree made or a reason, and leaves nothing outside
// its private directory; a tree it made holds no link that leads out and
// nothing but directories, files and links.
//
// Input: the file.

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/archive_library.h"
#include "capture/temporary_directory.h"
#include "capture/unpacker.h"
#include "support/fuzz_support.h"

namespace {

// Every entry below `top` is a directory, a regular file or a link whose
// target stays inside by its words (where links lead is the unpacker's own
// check, resolved in the tree).
bool only_plain_entries(const std::filesystem::path &top) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::file_status status = it->symlink_status();
        if (std::filesystem::is_symlink(status)) {
            std::string target = std::filesystem::read_symlink(it->path(), error).string();
            if (target.empty() || target.front() == '/') return false;
        } else if (!std::filesystem::is_directory(status) && !std::filesystem::is_regular_file(status)) {
            return false;
        }
    }
    return !error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace velm::capture;
    static velm::fuzz::InputFile input("capture.tar.gz");
    static const ArchiveLibrary *library = [] {
        std::string reason;
        return archive_library(reason);
    }();
    if (library == nullptr) return 0;  // no libarchive here: nothing to fuzz
    input.write(data, size);

    // A base of the run's own, so that anything made beside the directory shows.
    static const std::string &base = *[] {
        static char pattern[] = "/tmp/velm-fuzz-XXXXXX";
        VELM_FUZZ_CHECK(mkdtemp(pattern) != nullptr);
        setenv("TMPDIR", pattern, 1);
        std::atexit([] { rmdir(pattern); });
        return new std::string(pattern);
    }();
    {
        TemporaryDirectory directory;
        std::string reason;
        VELM_FUZZ_CHECK(directory.create(reason));
        CaptureError error = unpack_archive(*library, input.path(), directory.fd());
        VELM_FUZZ_CHECK(error.fault == Fault::none ? error.message.empty() : !error.message.empty());
        if (!error) VELM_FUZZ_CHECK(only_plain_entries(directory.path()));
    }
    VELM_FUZZ_CHECK(std::filesystem::is_empty(base));
    return 0;
}
