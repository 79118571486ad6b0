/*
 * Sorts items with RadixSortByKey and compares the result with std::stable_sort on a copy of the
 * same input. The generator has a fixed seed and runs on through the cases, so reordering them
 * changes their data.
 */
#include "Runtime/Memory/Containers/RadixSort.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct KeyedItem
{
    uint32_t key;
    // Position at insertion; comparing it after the sort shows whether equal keys kept their
    // order.
    uint32_t order;
};
} // namespace

// Against std::stable_sort: keys over the whole range, keys sharing their high digits (a pass that
// moves nothing), many ties, and the sizes with nothing to sort.
TEST(RadixSort, SortsByKeyKeepingTheOrderOfEqualKeys)
{
    struct Case
    {
        const char* name;
        size_t count;
        uint32_t keyMask;
        uint32_t keyBase;
    };
    // Keys are (random & keyMask) | keyBase. In the last case the base already sets two of the
    // five masked bits, which leaves 2^3 = 8 different keys for 4000 items.
    const Case cases[] = {
        {"empty", 0, 0xFFFFFFFFu, 0},
        {"one item", 1, 0xFFFFFFFFu, 0},
        {"every bit of the key", 5000, 0xFFFFFFFFu, 0},
        {"low digit only", 3000, 0x7FFu, 0xC0000000u},
        {"high digit only", 3000, 0xFFC00000u, 0},
        {"many ties", 4000, 0x1Fu, 0x12345u},
    };
    std::mt19937 random(3);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<KeyedItem> items(kMemTempAlloc);
        for (uint32_t i = 0; i < row.count; ++i)
            items.push_back({(uint32_t(random()) & row.keyMask) | row.keyBase, i});
        std::vector<KeyedItem> expected(items.begin(), items.end());
        std::stable_sort(expected.begin(), expected.end(), [](const KeyedItem& a, const KeyedItem& b) { return a.key < b.key; });
        RadixSortByKey(items, [](const KeyedItem& item) { return item.key; });
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ(items[i].key, expected[i].key) << i;
            ASSERT_EQ(items[i].order, expected[i].order) << i;
        }
    }
}
