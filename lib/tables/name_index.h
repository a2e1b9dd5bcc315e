#pragma once

// The entries of a table ordered by one of their names, for passes that
// look up entries by name for every entry of another table: a lookup costs
// a binary search instead of a walk over the whole table. Built for one
// pass; the names must not change while it is used.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Entry>
class NameIndex {
public:
    using Name = std::string Entry::*;

    // The entries of `table`, by the name `field`.
    NameIndex(const std::vector<Entry> &table, Name field) : table_(table.data()), field_(field) {
        // Sorted with each name beside its index, not reached through the
        // table at every comparison; equal names keep table order.
        std::vector<std::pair<std::string_view, uint32_t>> named(table.size());
        for (size_t i = 0; i < named.size(); ++i) named[i] = {name(static_cast<uint32_t>(i)), static_cast<uint32_t>(i)};
        std::sort(named.begin(), named.end());
        order_.resize(named.size());
        for (size_t i = 0; i < named.size(); ++i) order_[i] = named[i].second;
    }
    NameIndex(const NameIndex &) = delete;
    NameIndex &operator=(const NameIndex &) = delete;

    // The indexes of the entries whose name equals `wanted`, in table order.
    std::span<const uint32_t> equal(std::string_view wanted) const {
        auto first = std::lower_bound(order_.begin(), order_.end(), wanted,
                                      [this](uint32_t i, std::string_view w) { return name(i) < w; });
        auto last = std::upper_bound(first, order_.end(), wanted,
                                     [this](std::string_view w, uint32_t i) { return w < name(i); });
        return {order_.data() + (first - order_.begin()), static_cast<size_t>(last - first)};
    }

    // The index of the first entry in table order whose name equals
    // `wanted`, or none: equal(wanted).front() without its search for the end.
    std::optional<uint32_t> first_equal(std::string_view wanted) const {
        auto first = std::lower_bound(order_.begin(), order_.end(), wanted,
                                      [this](uint32_t i, std::string_view w) { return name(i) < w; });
        if (first == order_.end() || name(*first) != wanted) return std::nullopt;
        return *first;
    }

    // Calls visit(indexes) for each run of entries with one name, the runs in
    // name order, each in table order. Each run is found before it is
    // visited, so a visit may change the names of the entries it is given.
    template <typename Visit>
    void for_each_run(Visit visit) const {
        for (size_t first = 0; first < order_.size();) {
            size_t last = first + 1;
            while (last < order_.size() && name(order_[first]) == name(order_[last])) ++last;
            visit(std::span<const uint32_t>(order_.data() + first, last - first));
            first = last;
        }
    }

private:
    std::string_view name(uint32_t i) const { return table_[i].*field_; }

    const Entry *table_;
    Name field_;
    std::vector<uint32_t> order_;
};
