#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/name_index.h"
#include "tables/tables.h"

namespace {

// More entries than a 16-bit index holds: every one is found by its name,
// equal names in table order.
TEST(NameIndex, FindsEveryEntryOfATablePast65536) {
    constexpr size_t kEntries = 70000;
    std::vector<eth_device_entry> table(kEntries);
    for (size_t i = 0; i < kEntries; ++i) table[i].slot_name = "Slot " + std::to_string(i % 35000);
    const NameIndex<eth_device_entry> index(table, &eth_device_entry::slot_name);
    for (size_t i : {size_t{0}, size_t{34999}, size_t{12345}}) {
        std::span<const uint32_t> found = index.equal("Slot " + std::to_string(i));
        ASSERT_EQ(found.size(), 2u) << i;
        EXPECT_EQ(found[0], i);
        EXPECT_EQ(found[1], i + 35000);
    }
    EXPECT_TRUE(index.equal("Slot 35000").empty());
    size_t runs = 0;
    index.for_each_run([&runs](std::span<const uint32_t> run) {
        EXPECT_EQ(run.size(), 2u);
        ++runs;
    });
    EXPECT_EQ(runs, 35000u);
}

}  // namespace
