#include "report/port_order.h"

#include <cstring>

namespace {

uint32_t pci_key(const eth_device_entry &port) {
    return static_cast<uint32_t>(port.bus) << 16 | static_cast<uint32_t>(port.dev) << 8 | port.fun;
}

bool after_by_location(const eth_device_entry &a, const eth_device_entry &b) {
    uint32_t key_a = pci_key(a);
    uint32_t key_b = pci_key(b);
    if (key_a != key_b) return key_a > key_b;
    return std::strncmp(a.eth_name, b.eth_name, kNameSize) > 0;
}

bool after_by_slot_name(const eth_device_entry &a, const eth_device_entry &b) {
    int order = std::strncmp(a.slot_name, b.slot_name, kNameSize);
    if (order != 0) return order > 0;
    return after_by_location(a, b);
}

// Selection sort: at most count - 1 exchanges of whole entries, no memory
// beyond one entry. The rule is inlined: the sort makes count * (count - 1)
// / 2 comparisons.
template <typename After>
void selection_sort(eth_device_entry *table, int32_t count, After after) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < count; ++j) {
            if (after(table[m], table[j])) m = j;
        }
        if (m != i) Swap(table, i, m);
    }
}

}  // namespace

void Swap(eth_device_entry *table, int32_t i, int32_t j) {
    eth_device_entry temp = table[i];
    table[i] = table[j];
    table[j] = temp;
}

int Compare(const eth_device_entry *table, int32_t a, int32_t b) { return after_by_location(table[a], table[b]) ? 1 : 0; }

int Compare_name(const eth_device_entry *table, int32_t a, int32_t b) {
    return after_by_slot_name(table[a], table[b]) ? 1 : 0;
}

void sort_result_by_bus_dev_function(eth_device_entry *table, int32_t count) {
    // The selection sort with the key of the smallest entry so far kept at
    // hand: the same comparisons, each a comparison of two numbers.
    for (int32_t i = 0; i < count; ++i) {
        int32_t m = i;
        uint32_t key_m = pci_key(table[i]);
        for (int32_t j = i + 1; j < count; ++j) {
            uint32_t key_j = pci_key(table[j]);
            if (key_m > key_j || (key_m == key_j && std::strncmp(table[m].eth_name, table[j].eth_name, kNameSize) > 0)) {
                m = j;
                key_m = key_j;
            }
        }
        if (m != i) Swap(table, i, m);
    }
}

void sort_result_by_slot_name(eth_device_entry *table, int32_t count) {
    selection_sort(table, count, after_by_slot_name);
}
