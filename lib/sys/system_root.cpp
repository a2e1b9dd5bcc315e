/*
 * Joins machine paths onto a process-wide root directory, which the C entry points set and return.
 */
#include "sys/system_root.h"

#include <cstring>

#include "libvelm.h"
#include "sys/read_observer.h"
#include "text/bounded_copy.h"

namespace {

// Room for any directory a support engineer can name; longer ones are refused.
char g_system_root[4096] = "/";
unsigned long g_generation = 0;

}  // namespace

namespace velm::sys {

std::string machine_path(std::string_view absolute) {
    if (ReadObserver *observer = read_observer()) observer->resolved(absolute);
    std::string_view root = g_system_root;
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    // With its trailing slashes gone, root "/" is empty and "/sys" stays "/sys"; root "/copy/"
    // gives "/copy/sys".
    std::string path(root);
    if (!absolute.empty() && absolute.front() != '/') path += '/';
    path += absolute;
    return path;
}

unsigned long system_root_generation() { return g_generation; }

}  // namespace velm::sys

extern "C" velm_status velm_set_system_root(const char *dir) {
    if (dir == nullptr) return VELM_ERR_PARAM_NULL_POINTER;
    size_t length = std::strlen(dir);
    // The terminator needs the last byte of the buffer, so 4095 characters fit and 4096 are
    // refused.
    if (length == 0 || length >= sizeof g_system_root) return VELM_ERR_PARAM_OUT_OF_BOUND;
    velm::text::copy_text(g_system_root, dir);
    // Counts every accepted call, even one that names the same directory again.
    ++g_generation;
    return VELM_OK;
}

extern "C" const char *velm_get_system_root(void) { return g_system_root; }
