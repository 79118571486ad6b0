/*
 * Feeds a FileIDMap unsorted keys and checks its sort order, overwriting, lookups and clearing.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/StoredObjects/FileIDMap.h"

TEST(FileIDMap, KeepsPairsSortedAndOverwritesExistingKeys)
{
    FileIDMap map;
    // Key 5 comes twice, so six calls leave five pairs.
    const int32_t keys[] = {5, -2, 9, 0, 7, 5};
    for (int32_t key : keys)
        map.Set(key, key * 10);
    map.Set(9, 1);

    ASSERT_EQ(map.GetCount(), 5u);
    const int32_t sortedKeys[] = {-2, 0, 5, 7, 9};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(map.GetPairs()[i].key, sortedKeys[i]);

    struct Row
    {
        int32_t key;
        bool found;
        int32_t value;
    };
    const Row rows[] = {{-2, true, -20}, {0, true, 0}, {5, true, 50}, {9, true, 1}, {1, false, 0}, {10, false, 0},
        {-3, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.key);
        // A missed lookup must not write its output, so 12345 has to survive for the absent keys
        // 1, 10 and -3.
        int32_t value = 12345;
        EXPECT_EQ(map.Find(row.key, value), row.found);
        EXPECT_EQ(value, row.found ? row.value : 12345);
    }

    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    int32_t value = 0;
    EXPECT_FALSE(map.Find(5, value));
}
