#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Memory/Pools/SlotAllocator.h"

namespace
{
// One bit column with a count, one without, and one value column, as a system would keep them.
// Declared before the allocator: its destructor still writes the column pointers.
struct SlotAllocatorColumns
{
    uint32_t* m_Flagged = nullptr;
    int32_t m_FlaggedCount = -7;
    uint32_t* m_Plain = nullptr;
    int32_t* m_Values = nullptr;

    void Register(SlotAllocator& slots)
    {
        const int32_t allocateValue = -1;
        const int32_t freeValue = -2;
        slots.AddBitColumn(&m_Flagged, true, &m_FlaggedCount);
        slots.AddBitColumn(&m_Plain, false, nullptr);
        slots.AddValueColumn(sizeof(int32_t), reinterpret_cast<void**>(&m_Values), &allocateValue, &freeValue);
    }
};
} // namespace

TEST(SlotAllocator, SlotsCountUpAndFreedOnesComeBackLastFreedFirst)
{
    // Each step allocates (free < 0) or frees the slot given; `expected` is the allocated slot.
    struct Step
    {
        int32_t free;
        int32_t expected;
    };
    struct Row
    {
        const char* name;
        std::vector<Step> steps;
        int32_t slotCount;
        int32_t capacity;
    };
    const Row rows[] = {
        {"fresh table counts from zero", {{-1, 0}, {-1, 1}, {-1, 2}}, 3, 4},
        {"a freed slot is reused before a new one", {{-1, 0}, {-1, 1}, {0, 0}, {-1, 0}, {-1, 2}}, 3, 4},
        {"reuse is last freed first", {{-1, 0}, {-1, 1}, {-1, 2}, {2, 0}, {0, 0}, {-1, 0}, {-1, 2}, {-1, 3}}, 4, 4},
        {"capacity doubles from one", {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}, {-1, 4}}, 5, 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SlotAllocatorColumns columns;
        SlotAllocator slots(kMemDefault);
        columns.Register(slots);
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            if (row.steps[i].free >= 0)
                slots.FreeSlot(row.steps[i].free);
            else
                EXPECT_EQ(slots.AllocateSlot(), row.steps[i].expected);
        }
        EXPECT_EQ(slots.GetSlotCount(), row.slotCount);
        EXPECT_EQ(slots.GetCapacity(), row.capacity);
    }
}

TEST(SlotAllocator, ColumnsTakeDefaultsOnAllocationAndFreeValuesOnFree)
{
    SlotAllocatorColumns columns;
    SlotAllocator slots(kMemDefault);
    columns.Register(slots);
    EXPECT_EQ(columns.m_Flagged, nullptr);
    EXPECT_EQ(columns.m_FlaggedCount, 0);

    // Enough slots to grow the columns three times: contents survive each growth.
    for (int32_t slot = 0; slot < 5; ++slot)
    {
        ASSERT_EQ(slots.AllocateSlot(), slot);
        columns.m_Values[slot] = 100 + slot;
        SlotAllocator::SetBit(columns.m_Plain, nullptr, slot, slot % 2 == 0);
    }
    EXPECT_EQ(columns.m_FlaggedCount, 5);
    for (int32_t slot = 0; slot < 5; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(BitArray::Test(columns.m_Flagged, slot));
        EXPECT_EQ(BitArray::Test(columns.m_Plain, slot), slot % 2 == 0);
        EXPECT_EQ(columns.m_Values[slot], 100 + slot);
    }
    // Slots past the count carry the free value.
    EXPECT_EQ(columns.m_Values[5], -2);

    slots.FreeSlot(2);
    EXPECT_EQ(columns.m_FlaggedCount, 4);
    EXPECT_FALSE(BitArray::Test(columns.m_Flagged, 2));
    EXPECT_FALSE(BitArray::Test(columns.m_Plain, 2));
    EXPECT_EQ(columns.m_Values[2], -2);

    ASSERT_EQ(slots.AllocateSlot(), 2);
    EXPECT_EQ(columns.m_FlaggedCount, 5);
    EXPECT_TRUE(BitArray::Test(columns.m_Flagged, 2));
    EXPECT_EQ(columns.m_Values[2], -1);
}

TEST(SlotAllocator, SetBitKeepsTheCountExactAndRejectsStrayFrees)
{
    SlotAllocatorColumns columns;
    SlotAllocator slots(kMemDefault);
    columns.Register(slots);
    ASSERT_EQ(slots.AllocateSlot(), 0);
    ASSERT_EQ(slots.AllocateSlot(), 1);
    // Setting a set bit or clearing a clear one leaves the count alone.
    SlotAllocator::SetBit(columns.m_Flagged, &columns.m_FlaggedCount, 0, true);
    EXPECT_EQ(columns.m_FlaggedCount, 2);
    SlotAllocator::SetBit(columns.m_Flagged, &columns.m_FlaggedCount, 0, false);
    SlotAllocator::SetBit(columns.m_Flagged, &columns.m_FlaggedCount, 0, false);
    EXPECT_EQ(columns.m_FlaggedCount, 1);

    // A slot never handed out is not stacked: the next allocation still counts up.
    slots.FreeSlot(7);
    slots.FreeSlot(-1);
    EXPECT_EQ(slots.GetFreeCount(), 0);
    EXPECT_EQ(slots.AllocateSlot(), 2);
}

TEST(SlotAllocator, RemovedColumnIsFreedAndNoLongerWritten)
{
    SlotAllocatorColumns columns;
    SlotAllocator slots(kMemDefault);
    columns.Register(slots);
    ASSERT_EQ(slots.AllocateSlot(), 0);
    slots.RemoveColumn(&columns.m_Plain);
    EXPECT_EQ(columns.m_Plain, nullptr);
    // Growth and allocation touch only the remaining columns.
    for (int32_t slot = 1; slot < 9; ++slot)
        ASSERT_EQ(slots.AllocateSlot(), slot);
    EXPECT_EQ(columns.m_FlaggedCount, 9);
    EXPECT_EQ(columns.m_Values[8], -1);
}
