#include "report/port_order.h"

#include <cstring>

namespace {

uint32_t pci_key(const eth_device_entry &port) {
    return static_cast<uint32_t>(port.bus) << 16 | static_cast<uint32_t>(port.dev) << 8 | port.fun;
}

// Selection sort: at most count - 1 exchanges of whole entries, no memory
// beyond one entry.
void selection_sort(eth_device_entry *table, int32_t count, int (*after)(const eth_device_entry *, int32_t, int32_t)) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t m = i;
        for (int32_t j = i + 1; j < count; ++j) {
            if (after(table, m, j) != 0) m = j;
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

int Compare(const eth_device_entry *table, int32_t a, int32_t b) {
    uint32_t key_a = pci_key(table[a]);
    uint32_t key_b = pci_key(table[b]);
    if (key_a != key_b) return key_a > key_b ? 1 : 0;
    return std::strncmp(table[a].eth_name, table[b].eth_name, kNameSize) > 0 ? 1 : 0;
}

int Compare_name(const eth_device_entry *table, int32_t a, int32_t b) {
    int order = std::strncmp(table[a].slot_name, table[b].slot_name, kNameSize);
    if (order != 0) return order > 0 ? 1 : 0;
    return Compare(table, a, b);
}

void sort_result_by_bus_dev_function(eth_device_entry *table, int32_t count) {
    selection_sort(table, count, Compare);
}

void sort_result_by_slot_name(eth_device_entry *table, int32_t count) {
    selection_sort(table, count, Compare_name);
}
