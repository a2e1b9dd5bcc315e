/*
 * Finds a directory's recorded listing by its path below the current system root.
 */
#include "capture/listing_order.h"

#include "libvelm.h"

namespace velm::capture {

const std::vector<std::string> *RecordedListingOrder::order_of(std::string_view directory) const {
    std::string_view root = velm_get_system_root();
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    // With root "/tmp/x", "/tmp/xy/sys" fails the slash test; root "/" is trimmed to "", so "/sys"
    // passes.
    if (!directory.starts_with(root) || directory.size() <= root.size() || directory[root.size()] != '/') {
        return nullptr;
    }
    auto found = listings_.find(directory.substr(root.size()));
    return found == listings_.end() ? nullptr : &found->second;
}

}  // namespace velm::capture
