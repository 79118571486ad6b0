/*
 * Pins down the behaviour of PathHashTable that callers can observe: its hash, the keys it
 * refuses, exact key comparison, and when the bucket count changes. The size tests follow one
 * table through growth, erasure and rebuilding, and look keys up after each stage, because a
 * bucket moved or flagged wrongly shows up as a lost key.
 */
#include <gtest/gtest.h>

#include <string>
#include <xxhash.h>

#include "Runtime/FileSystem/ArchiveHandlers/PathHashTable.h"

namespace
{
core::string Key(int i)
{
    return core::string(("dir/file" + std::to_string(i)).c_str());
}

TEST(PathHashTable, HashIsXXH32WithTheArchiveSeed)
{
    // The seed is spelled out here, so changing it in the implementation fails the test.
    EXPECT_EQ(HashPathText("a/b", 3), XXH32("a/b", 3, 0x8f37154b));
}

// Both texts are refused as keys, and a lookup must answer null instead of a bucket that merely
// carries the mark.
TEST(PathHashTable, FreeAndErasedMarkersAreNoKeys)
{
    PathHashTable<int> table;
    EXPECT_FALSE(table.Insert(core::string(""), 1));
    EXPECT_FALSE(table.Insert(core::string("<>"), 1));
    EXPECT_EQ(table.Find(core::string("")), nullptr);
    EXPECT_EQ(table.Find(core::string("<>")), nullptr);
    EXPECT_EQ(table.GetLiveCount(), 0u);
}

// Paths are not normalised: a doubled slash or another letter case is another key. Insert refuses
// a duplicate and keeps the old value, so 1 survives the attempt to store 2, while InsertOrAssign
// replaces it with 9.
TEST(PathHashTable, KeysAreExactTexts)
{
    PathHashTable<int> table;
    EXPECT_TRUE(table.Insert(core::string("dir/data.pack"), 1));
    EXPECT_FALSE(table.Insert(core::string("dir/data.pack"), 2));
    EXPECT_TRUE(table.Insert(core::string("dir//data.pack"), 3));
    EXPECT_TRUE(table.Insert(core::string("Dir/data.pack"), 4));
    EXPECT_EQ(*table.Find(core::string("dir/data.pack")), 1);
    EXPECT_EQ(*table.Find(core::string("dir//data.pack")), 3);
    EXPECT_TRUE(table.InsertOrAssign(core::string("dir/data.pack"), 9));
    EXPECT_EQ(*table.Find(core::string("dir/data.pack")), 9);
}

TEST(PathHashTable, GrowsBeforeHalfFullAndKeepsEveryEntry)
{
    PathHashTable<int> table;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(table.Insert(Key(i), i));
    // 16 entries fill exactly half of 32 buckets. A 17th would pass half, so that insertion
    // doubles the table.
    EXPECT_EQ(table.GetBucketCount(), 32u);
    ASSERT_TRUE(table.Insert(Key(16), 16));
    EXPECT_EQ(table.GetBucketCount(), 64u);
    for (int i = 17; i < 1000; ++i)
        ASSERT_TRUE(table.Insert(Key(i), i));
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(table.Find(Key(i)), nullptr) << i;
    EXPECT_EQ(*table.Find(Key(777)), 777);
    EXPECT_LE(table.GetLiveCount() * 2, table.GetBucketCount());
}

TEST(PathHashTable, ErasedBucketsKeepLaterKeysReachableAndTheTableShrinks)
{
    PathHashTable<int> table;
    for (int i = 0; i < 1000; ++i)
        table.Insert(Key(i), i);
    const size_t grown = table.GetBucketCount();
    for (int i = 0; i < 990; ++i)
        ASSERT_TRUE(table.Erase(Key(i)));
    EXPECT_FALSE(table.Erase(Key(5)));
    EXPECT_EQ(table.GetBucketCount(), grown) << "an erasure only flags its bucket";
    // Lookups must go on past erased buckets, or keys placed behind them would be lost.
    for (int i = 990; i < 1000; ++i)
        ASSERT_NE(table.Find(Key(i)), nullptr) << i;
    // The insertion, not the 990 erasures, resizes the table. The 10 remaining entries and this
    // one need at least 22 buckets to stay within half, and 32 suffice.
    ASSERT_TRUE(table.Insert(Key(5), 5));
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.GetLiveCount(), 11u);
    for (int i = 990; i < 1000; ++i)
        EXPECT_EQ(*table.Find(Key(i)), i);
}
} // namespace
