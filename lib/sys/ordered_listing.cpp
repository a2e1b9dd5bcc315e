// A directory's entries in the order a listing order names them (a replay's,
// sys/read_observer.h). Kept apart from handles.cpp, whose code every run
// goes through: this runs under a listing order only, and its sort is most
// of the code the two would hold.

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "sys/handles.h"

namespace velm::sys {

const dirent *Directory::next_in_order() {
    if (!filled_) {
        filled_ = true;
        ordered_.clear();
        while (const dirent *entry = readdir(dir_)) ordered_.push_back(*entry);
        std::unordered_map<std::string_view, size_t> rank;
        for (size_t i = 0; i < order_->size(); ++i) rank.emplace((*order_)[i], i);
        auto rank_of = [&](const dirent &entry) {
            auto found = rank.find(entry.d_name);
            return found == rank.end() ? order_->size() : found->second;
        };
        std::stable_sort(ordered_.begin(), ordered_.end(),
                         [&](const dirent &a, const dirent &b) { return rank_of(a) < rank_of(b); });
    }
    return position_ < ordered_.size() ? &ordered_[position_++] : nullptr;
}

}  // namespace velm::sys
