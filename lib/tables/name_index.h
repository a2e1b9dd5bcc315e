#pragma once

// The entries of a table ordered by one of their names, for passes that
// look up entries by name for every entry of another table: a lookup costs
// a binary search instead of a walk over the whole table. Built on the
// stack for one pass; the names must not change while it is used.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "tables/tables.h"

template <typename Entry>
class NameIndex {
public:
    using Name = char (Entry::*)[kNameSize];

    // Entries 0 to count - 1 (at most 512) of `table`, by the name `field`.
    NameIndex(const Entry *table, uint32_t count, Name field) : table_(table), field_(field) {
        count_ = count < kCapacity ? count : kCapacity;
        for (uint32_t i = 0; i < count_; ++i) order_[i] = static_cast<uint16_t>(i);
        // Equal names keep table order.
        std::sort(order_, order_ + count_, [this](uint16_t a, uint16_t b) {
            int by_name = std::strcmp(name(a), name(b));
            return by_name != 0 ? by_name < 0 : a < b;
        });
    }
    NameIndex(const NameIndex &) = delete;
    NameIndex &operator=(const NameIndex &) = delete;

    // The indexes of the entries whose name equals `wanted` (strcmp), in table order.
    std::span<const uint16_t> equal(const char *wanted) const {
        const uint16_t *first = std::lower_bound(order_, order_ + count_, wanted, [this](uint16_t i, const char *w) {
            return std::strcmp(name(i), w) < 0;
        });
        const uint16_t *last = std::upper_bound(first, order_ + count_, wanted, [this](const char *w, uint16_t i) {
            return std::strcmp(w, name(i)) < 0;
        });
        return {first, static_cast<size_t>(last - first)};
    }

    // Calls visit(indexes) for each run of entries with one name, the runs in
    // name order, each in table order. Each run is found before it is
    // visited, so a visit may change the names of the entries it is given.
    template <typename Visit>
    void for_each_run(Visit visit) const {
        for (uint32_t first = 0; first < count_;) {
            uint32_t last = first + 1;
            while (last < count_ && std::strcmp(name(order_[first]), name(order_[last])) == 0) ++last;
            visit(std::span<const uint16_t>(order_ + first, last - first));
            first = last;
        }
    }

private:
    static constexpr uint32_t kCapacity = 512;
    static_assert(kMaxPorts <= kCapacity && kMaxSlots <= kCapacity);

    const char *name(uint16_t i) const { return table_[i].*field_; }

    const Entry *table_;
    Name field_;
    uint16_t order_[kCapacity];
    uint32_t count_ = 0;
};
