/*
 * Exercises the hash table that maps instance IDs to pending records through its public calls:
 * insertion and lookup, growth and shrinking, and a bulk load after a reservation. The checks
 * compare record pointers and not just values, because a pointer answered by Insert has to stay
 * good while the table rearranges its buckets. Bucket counts are checked exactly, so a changed
 * growth policy shows up here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialization/StoredObjects/PendingObjectTable.h"

namespace
{
PendingObject PendingRecord(int32_t instanceID, bool requested)
{
    PendingObject record;
    record.instanceID = instanceID;
    record.loadRequested = requested;
    return record;
}
} // namespace

TEST(PendingObjectTable, FindsInsertedEntriesAndKeepsTheFirstEntryOfAnID)
{
    PendingObjectTable table;
    EXPECT_EQ(table.GetBucketCount(), 32u);
    PendingObject* first = table.Insert(PendingRecord(8, true));
    ASSERT_NE(first, nullptr);
    // The second record for ID 8 is dropped and the existing one is answered, so its flag stays
    // true.
    EXPECT_EQ(table.Insert(PendingRecord(8, false)), first);
    EXPECT_TRUE(first->loadRequested);
    EXPECT_EQ(table.Find(8), first);
    EXPECT_EQ(table.Find(10), nullptr);
    // The empty and erased markers are never keys.
    EXPECT_EQ(table.Insert(PendingRecord(-1, true)), nullptr);
    EXPECT_EQ(table.Insert(PendingRecord(-2, true)), nullptr);
    EXPECT_EQ(table.Find(-1), nullptr);
    EXPECT_EQ(table.GetCount(), 1u);
}

TEST(PendingObjectTable, GrowsBeforeHalfFullShrinksAfterErasuresAndResetsTo32Buckets)
{
    PendingObjectTable table;
    for (int32_t i = 1; i <= 16; ++i)
        table.Insert(PendingRecord(2 * i, false));
    EXPECT_EQ(table.GetBucketCount(), 32u);
    // Sixteen entries fill half of 32 buckets; the seventeenth doubles the array to 64.
    table.Insert(PendingRecord(34, false));
    EXPECT_EQ(table.GetBucketCount(), 64u);
    for (int32_t i = 1; i <= 17; ++i)
        ASSERT_NE(table.Find(2 * i), nullptr) << i;

    // Removes IDs 2 to 28, which leaves 30, 32 and 34.
    for (int32_t i = 1; i <= 14; ++i)
        EXPECT_TRUE(table.Erase(2 * i));
    EXPECT_FALSE(table.Erase(2));
    // Three live entries in 64 buckets: the next insertion shrinks the table.
    table.Insert(PendingRecord(100, false));
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.GetCount(), 4u);

    int32_t visited = 0;
    table.ForEach([&](PendingObject& entry) {
        EXPECT_EQ(table.Find(entry.instanceID), &entry);
        ++visited;
    });
    EXPECT_EQ(visited, 4);

    for (int32_t i = 0; i < 40; ++i)
        table.Insert(PendingRecord(1000 + 2 * i, false));
    table.Reset();
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Find(1000), nullptr);
}

TEST(PendingObjectTable, ReservedForABulkLoadFindsEveryEntryWithoutGrowing)
{
    PendingObjectTable table;
    table.Insert(PendingRecord(-100, true));
    // Room for the entry already there, 4990 more and 10 more. Half of 8192 buckets is 4096, fewer
    // than 5001, so 16384 are needed.
    table.Reserve(5001);
    EXPECT_EQ(table.GetBucketCount(), 16384u);
    // Stored objects' IDs in an ascending run, and a few far apart.
    std::vector<PendingObject*> entries;
    for (int32_t i = 1; i <= 4990; ++i)
        entries.push_back(table.Insert(PendingRecord(2 * i, false)));
    // The low 24 bits of these IDs are zero, so a hash that used only low bits would pile them up.
    for (int32_t i = 1; i <= 10; ++i)
        entries.push_back(table.Insert(PendingRecord(i * 0x01000000, true)));
    EXPECT_EQ(table.GetBucketCount(), 16384u);
    EXPECT_EQ(table.GetCount(), 5001u);
    for (PendingObject* entry : entries)
    {
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(table.Find(entry->instanceID), entry) << entry->instanceID;
    }
    // Records keep their addresses when erasures move the table's entries about.
    for (int32_t i = 1; i <= 4990; i += 2)
        ASSERT_TRUE(table.Erase(2 * i));
    // entries[k] holds ID 2 * (k + 1) in the ascending run, so the odd k are the ones that were
    // not erased.
    for (size_t k = 1; k < entries.size(); k += 2)
        ASSERT_EQ(table.Find(entries[k]->instanceID), entries[k]);
    EXPECT_NE(table.Find(-100), nullptr);
}

