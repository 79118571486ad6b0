/*
 * Tests a table that hands out slot indices and keeps registered columns in step with them. A
 * column is built on a table and registers itself; from then on AllocateSlot writes the column's
 * allocate value, FreeSlot its free value, and growth of the table resizes its storage. Columns
 * unregister when destroyed, so they are declared after the table and go first. Data pointers may
 * change whenever the capacity grows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/SlotTable.h"

TEST(SlotColumnTable, FreedSlotsAreReusedLastInFirstOut)
{
    SlotColumnTable table;
    EXPECT_EQ(table.AllocateSlot(), 0);
    EXPECT_EQ(table.AllocateSlot(), 1);
    EXPECT_EQ(table.AllocateSlot(), 2);
    table.FreeSlot(1);
    EXPECT_EQ(table.AllocateSlot(), 1);
    EXPECT_EQ(table.AllocateSlot(), 3);

    table.FreeSlot(0);
    table.FreeSlot(2);
    // Slot 2 was freed last and comes back first, then slot 0. With both reused, the count stays
    // at the four indices handed out so far.
    EXPECT_EQ(table.AllocateSlot(), 2);
    EXPECT_EQ(table.AllocateSlot(), 0);
    EXPECT_EQ(table.GetSlotCount(), 4u);
}

TEST(SlotColumnTable, AllocationIsTrackedByIndex)
{
    SlotColumnTable table;
    for (int i = 0; i < 3; ++i)
        table.AllocateSlot();
    table.FreeSlot(1);
    struct Row
    {
        int32_t index;
        bool inRange;
        bool allocated;
    };
    // The range ends at the slot count of 3, which still includes the freed slot 1; that one is in
    // range but not allocated.
    const Row rows[] = {
        {-1, false, false},
        {0, true, true},
        {1, true, false},  // freed
        {2, true, true},
        {3, false, false},  // at the slot count
        {40, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "index " << row.index);
        EXPECT_EQ(table.IsSlotIndexInRange(row.index), row.inRange);
        EXPECT_EQ(table.IsSlotAllocated(row.index), row.allocated);
    }
}

TEST(SlotColumnTable, FreeingAnUnallocatedIndexChangesNothing)
{
    SlotColumnTable table;
    CountedSlotBitColumn live(table, true);
    table.AllocateSlot();
    table.AllocateSlot();
    table.FreeSlot(1);
    // Accepting the second free would lower the count again and list index 1 twice. The two
    // allocations below would then both return 1, instead of 1 and the fresh index 2.
    table.FreeSlot(1);
    table.FreeSlot(7);
    EXPECT_EQ(live.GetCount(), 1u);
    EXPECT_EQ(table.AllocateSlot(), 1);
    EXPECT_EQ(table.AllocateSlot(), 2);
}

TEST(SlotColumnTable, CountedBitColumnCountsLiveSlots)
{
    SlotColumnTable table;
    CountedSlotBitColumn live(table, true);
    CountedSlotBitColumn dirty(table, false);
    for (int i = 0; i < 5; ++i)
        table.AllocateSlot();
    EXPECT_EQ(live.GetCount(), 5u);
    EXPECT_EQ(dirty.GetCount(), 0u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(live.Get(i));
        EXPECT_FALSE(dirty.Get(i));
    }
    table.FreeSlot(3);
    EXPECT_EQ(live.GetCount(), 4u);
    EXPECT_FALSE(live.Get(3));
    EXPECT_EQ(table.AllocateSlot(), 3);
    EXPECT_EQ(live.GetCount(), 5u);
    EXPECT_TRUE(live.Get(3));
}

TEST(SlotColumnTable, BitsSetByTheUserAreClearedWhenTheSlotIsFreed)
{
    SlotColumnTable table;
    SlotBitColumn flags(table, false);
    for (int i = 0; i < 40; ++i)
        table.AllocateSlot();
    flags.Set(33);
    EXPECT_TRUE(flags.Get(33));
    // Only slots 32..39 of the second word are handed out; the rest of it is undefined.
    EXPECT_EQ(flags.GetWords()[1] & 0xFFu, 2u);
    table.FreeSlot(33);
    EXPECT_EQ(table.AllocateSlot(), 33);
    EXPECT_FALSE(flags.Get(33));
}

TEST(SlotColumnTable, CapacityDoublesAndBitColumnsMoveOnlyWhenTheirWordCountChanges)
{
    SlotColumnTable table;
    SlotBitColumn flags(table, true);
    std::vector<uint32_t> capacities;
    std::vector<uint32_t> movedAt;
    const uint32_t* words = flags.GetWords();
    for (int i = 0; i < 130; ++i)
    {
        // Read before the allocation, so that each growth is recorded once with the capacity it
        // led to.
        const uint32_t before = table.GetCapacity();
        ASSERT_EQ(table.AllocateSlot(), i);
        if (table.GetCapacity() != before)
            capacities.push_back(table.GetCapacity());
        if (flags.GetWords() != words)
            movedAt.push_back(table.GetCapacity());
        words = flags.GetWords();
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256}));
    // Moves can only happen where a word is added; a reallocation may also stay in place.
    for (uint32_t capacity : movedAt)
        EXPECT_TRUE(capacity == 1 || capacity == 64 || capacity == 128 || capacity == 256) << capacity;
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(flags.Get(i)) << "slot " << i;
}

TEST(SlotColumnTable, ValueColumnsGetTheirAllocateAndFreeValues)
{
    SlotColumnTable table;
    SlotValueColumn<uint64_t> values(table, 0x1111111111111111ull, 0xDEADull);
    SlotValueColumn<float> weights(table, 1.5f, -1.0f);
    for (int i = 0; i < 20; ++i)
        table.AllocateSlot();
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(values[i], 0x1111111111111111ull);
        EXPECT_EQ(weights[i], 1.5f);
    }
    values[4] = 42;
    // The free value replaces the 42 written by the user, and handing the slot out again replaces
    // the free value in turn.
    table.FreeSlot(4);
    EXPECT_EQ(values[4], 0xDEADull);
    EXPECT_EQ(weights[4], -1.0f);
    EXPECT_EQ(values[5], 0x1111111111111111ull);
    EXPECT_EQ(table.AllocateSlot(), 4);
    EXPECT_EQ(values[4], 0x1111111111111111ull);
}

TEST(SlotColumnTable, UnregisteredColumnsAreFreedAndNoLongerUpdated)
{
    SlotColumnTable table;
    CountedSlotBitColumn live(table, true);
    {
        // These two live in an inner scope so that they are destroyed while the table is still in
        // use. If they stayed registered, the growth to 70 slots would write through pointers to
        // dead objects.
        SlotValueColumn<int32_t> scratch(table, 7, 0);
        SlotBitColumn flags(table, true);
        table.AllocateSlot();
        EXPECT_EQ(scratch[0], 7);
        EXPECT_TRUE(flags.Get(0));
    }
    // The columns unregistered themselves; the remaining one keeps working as the table grows.
    for (int i = 1; i < 70; ++i)
        table.AllocateSlot();
    EXPECT_EQ(live.GetCount(), 70u);

    uint32_t* words = nullptr;
    // The table is asked to drop a column by the address of its data pointer, and this local one
    // was never registered.
    table.UnregisterBitColumn(&words);  // not registered: nothing happens
    void* data = nullptr;
    table.UnregisterValueColumn(&data);
    EXPECT_EQ(live.GetCount(), 70u);
}

TEST(SlotColumnTable, FillWithMinusOneSetsEveryBitOfTheGivenWords)
{
    uint32_t words[4] = {0, 1, 2, 3};
    // The count is in words, not bytes: three words are filled and the fourth keeps its 3.
    SlotColumnTable::FillWithMinusOne(words, 3);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);
    EXPECT_EQ(words[3], 3u);
}

TEST(SlotColumnTable, AColumnRegisteredAfterSlotsExistServesThemWhenHandedOutAgain)
{
    SlotColumnTable table;
    for (int i = 0; i < 3; ++i)
        table.AllocateSlot();
    table.FreeSlot(1);
    // Capacity 4 now: index 1 comes back and index 3 is fresh, both without any growth.
    CountedSlotBitColumn live(table, true);
    SlotValueColumn<int32_t> values(table, 9, -9);
    // Registration alone already provides storage. Both allocations below fit into the capacity of
    // 4, so no growth would come to supply it later.
    ASSERT_NE(live.GetWords(), nullptr);
    ASSERT_NE(values.GetData(), nullptr);
    EXPECT_EQ(live.GetCount(), 0u);

    EXPECT_EQ(table.AllocateSlot(), 1);
    EXPECT_EQ(table.AllocateSlot(), 3);
    EXPECT_EQ(table.GetCapacity(), 4u);
    EXPECT_TRUE(live.Get(1));
    EXPECT_TRUE(live.Get(3));
    EXPECT_EQ(values[1], 9);
    EXPECT_EQ(values[3], 9);
    EXPECT_EQ(live.GetCount(), 2u);

    // A slot older than the column was never counted, so freeing it leaves the count alone.
    table.FreeSlot(0);
    EXPECT_EQ(live.GetCount(), 2u);
    EXPECT_EQ(values[0], -9);
    table.FreeSlot(3);
    EXPECT_EQ(live.GetCount(), 1u);
}
