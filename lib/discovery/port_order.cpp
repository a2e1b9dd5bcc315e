#include "discovery/port_order.h"

#include <utility>
#include <vector>

namespace {

uint32_t pci_key(const eth_device_entry &port) {
    return static_cast<uint32_t>(port.bus) << 16 | static_cast<uint32_t>(port.dev) << 8 | port.fun;
}

bool after_by_location(const eth_device_entry &a, const eth_device_entry &b) {
    uint32_t key_a = pci_key(a);
    uint32_t key_b = pci_key(b);
    if (key_a != key_b) return key_a > key_b;
    return a.eth_name.compare(b.eth_name) > 0;
}

bool after_by_slot_name(const eth_device_entry &a, const eth_device_entry &b) {
    int order = a.slot_name.compare(b.slot_name);
    if (order != 0) return order > 0;
    return after_by_location(a, b);
}

// The order of a selection sort (for each position in turn, the first of the
// smallest entries from there on is exchanged into it), found on indexes:
// equal entries end up exactly where the exchanges would leave them. The
// smallest is kept by a tournament over the positions, so finding it costs
// a few comparisons rather than a walk over the rest; then every entry is
// moved once, straight to its place.
class SelectionOrder {
public:
    template <typename After>
    SelectionOrder(const eth_device_entry *table, int32_t count, After after)
        : count_(count), leaves_(1), at_(static_cast<size_t>(count)) {
        while (leaves_ < count_) leaves_ *= 2;
        tree_.assign(2 * static_cast<size_t>(leaves_), kNone);
        for (int32_t p = 0; p < count_; ++p) at_[static_cast<size_t>(p)] = p;
        auto winner = [&](int32_t left, int32_t right) {
            if (left == kNone) return right;
            if (right == kNone) return left;
            // The later position wins only with a strictly smaller entry.
            return after(table[at_[static_cast<size_t>(left)]], table[at_[static_cast<size_t>(right)]]) ? right : left;
        };
        for (int32_t p = 0; p < count_; ++p) tree_[static_cast<size_t>(leaves_ + p)] = p;
        for (int32_t node = leaves_ - 1; node >= 1; --node) play(node, winner);
        for (int32_t i = 0; i < count_; ++i) {
            int32_t m = tree_[1];
            std::swap(at_[static_cast<size_t>(i)], at_[static_cast<size_t>(m)]);
            // Position i is settled; position m now holds what stood at i.
            settle(i, kNone, winner);
            if (m != i) settle(m, m, winner);
        }
    }

    // Puts each entry where the order wants it, moving it once.
    void apply(eth_device_entry *table) {
        std::vector<bool> placed(static_cast<size_t>(count_), false);
        for (int32_t start = 0; start < count_; ++start) {
            if (placed[static_cast<size_t>(start)]) continue;
            placed[static_cast<size_t>(start)] = true;
            if (at_[static_cast<size_t>(start)] == start) continue;
            eth_device_entry first = std::move(table[start]);
            int32_t p = start;
            for (int32_t from = at_[static_cast<size_t>(p)]; from != start; from = at_[static_cast<size_t>(p)]) {
                table[p] = std::move(table[from]);
                p = from;
                placed[static_cast<size_t>(p)] = true;
            }
            table[p] = std::move(first);
        }
    }

private:
    static constexpr int32_t kNone = -1;

    template <typename Winner>
    void play(int32_t node, Winner &winner) {
        tree_[static_cast<size_t>(node)] =
            winner(tree_[static_cast<size_t>(2 * node)], tree_[static_cast<size_t>(2 * node + 1)]);
    }

    template <typename Winner>
    void settle(int32_t position, int32_t leaf, Winner &winner) {
        int32_t node = leaves_ + position;
        tree_[static_cast<size_t>(node)] = leaf;
        for (node /= 2; node >= 1; node /= 2) play(node, winner);
    }

    int32_t count_;
    int32_t leaves_;
    std::vector<int32_t> tree_;  // positions; node n plays 2n against 2n + 1
    std::vector<int32_t> at_;    // at_[p]: the index of the entry that ends at position p
};

template <typename After>
void sort_table(eth_device_entry *table, int32_t count, After after) {
    if (count < 2) return;
    SelectionOrder order(table, count, after);
    order.apply(table);
}

}  // namespace

void swap_ports(eth_device_entry *table, int32_t i, int32_t j) {
    std::swap(table[i], table[j]);
}

int comes_after(const eth_device_entry *table, int32_t a, int32_t b) {
    return after_by_location(table[a], table[b]) ? 1 : 0;
}

int comes_after_by_name(const eth_device_entry *table, int32_t a, int32_t b) {
    return after_by_slot_name(table[a], table[b]) ? 1 : 0;
}

// The orders are given as lambdas, not function pointers, so that each
// sort's comparisons are compiled into it.
void sort_result_by_bus_dev_function(eth_device_entry *table, int32_t count) {
    sort_table(table, count, [](const eth_device_entry &a, const eth_device_entry &b) { return after_by_location(a, b); });
}

void sort_result_by_slot_name(eth_device_entry *table, int32_t count) {
    sort_table(table, count, [](const eth_device_entry &a, const eth_device_entry &b) { return after_by_slot_name(a, b); });
}
