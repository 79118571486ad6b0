/*
 * Exercises a list that hands out indices from 1 and takes them back in last-in, first-out order.
 * A handle adds a version to the index: the low 24 bits hold the index and the top 8 the version,
 * which moves on when the slot is handed out, so handles from earlier uses stop matching. The
 * tests drive Allocate and Free directly, then AllocateHandle, FreeHandle and IsValid, and finish
 * with FreeAll, stray releases and the memory label.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
class IndexFreeListLabel : public RecordingLabelTest
{
};
}

TEST(IndexFreeList, IndicesStartAtOneAndReleasedOnesComeBackLastReleasedFirst)
{
    // Each step allocates (free == 0) or releases the index given; the expected value is the
    // allocated index.
    struct Step
    {
        uint32_t free;
        // Not looked at for a step that releases an index.
        uint32_t expected;
    };
    struct Row
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the third row the releases run 1, 3, 2, so the next indices are 2, 3, 1. Index 4 is new
    // and appears once the released ones are used up.
    const Row rows[] = {
        {"fresh list counts up from one", {{0, 1}, {0, 2}, {0, 3}}},
        {"a released index is reused before a new one", {{0, 1}, {0, 2}, {0, 3}, {2, 0}, {0, 2}, {0, 4}}},
        {"reuse is last released first",
            {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {3, 0}, {2, 0}, {0, 2}, {0, 3}, {0, 1}, {0, 4}}},
        {"releasing the only index hands it out again", {{0, 1}, {1, 0}, {0, 1}, {0, 2}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        IndexFreeList list(kMemDefault);
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            if (row.steps[i].free != 0)
                list.Free(row.steps[i].free);
            else
                EXPECT_EQ(list.Allocate(), row.steps[i].expected);
        }
    }
}

TEST(IndexFreeList, HandlesCarryTheSlotVersionAndStopBeingValidOnRelease)
{
    IndexFreeList list(kMemDefault);
    const uint32_t first = list.AllocateHandle();
    // Version 1 in the top byte and index 1 below it: the first hand-out of a slot already counts
    // as version 1.
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(list.IsValid(first));

    // Free takes the bare index, not the handle, and returns the slot's word.
    const uint32_t word = list.Free(1);
    EXPECT_EQ(word >> 24, 1u);  // the version stays until the slot is handed out again
    EXPECT_FALSE(list.IsValid(first));

    const uint32_t second = list.AllocateHandle();
    EXPECT_EQ(second, 0x02000001u);
    EXPECT_TRUE(list.IsValid(second));
    EXPECT_FALSE(list.IsValid(first));

    list.FreeHandle(second);
    EXPECT_FALSE(list.IsValid(second));
}

// IsValid has to cope with arbitrary words, including indices far beyond the slots, and must
// answer false for them while the one real handle stays valid.
TEST(IndexFreeList, IsValidRefusesHandlesOutsideTheList)
{
    IndexFreeList list(kMemDefault);
    const uint32_t handle = list.AllocateHandle();
    const uint32_t rows[] = {
        0u,                     // no entry
        0x00FFFFFFu,            // slot 0's own word
        handle + 1,             // an index never handed out
        0x01FFFFFFu,            // the largest index
        (handle & 0x00FFFFFFu) | 0x02000000u,  // the right index with a later version
    };
    for (uint32_t row : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << row);
        EXPECT_FALSE(list.IsValid(row));
    }
    EXPECT_TRUE(list.IsValid(handle));
}

// The version has 8 bits, so the nth hand-out of a slot carries n modulo 256. A stale handle is
// recognised for 255 further hand-outs of its slot; the 256th gives the same word again.
TEST(IndexFreeList, TheVersionWrapsFrom255ToZero)
{
    IndexFreeList list(kMemDefault);
    // Entry 0 is left unused so that an entry's position equals its allocation number.
    uint32_t handles[257] = {};
    for (int allocation = 1; allocation <= 256; ++allocation)
    {
        handles[allocation] = list.AllocateHandle();
        ASSERT_EQ(handles[allocation] & 0x00FFFFFFu, 1u);
        list.FreeHandle(handles[allocation]);
    }
    EXPECT_EQ(handles[255], 0xFF000001u);
    EXPECT_EQ(handles[256], 1u);  // version 0: the handle equals the bare index

    // The 257th allocation repeats the first handle, which is valid again.
    const uint32_t again = list.AllocateHandle();
    EXPECT_EQ(again, handles[1]);
    EXPECT_TRUE(list.IsValid(handles[1]));
}

// FreeAll releases in ascending order, and since the last one released is the first reused, the
// highest index comes out first. With 2 released beforehand the order of release is 2, 1, 3, which
// gives 3, 1, 2 and then the new index 4.
TEST(IndexFreeList, FreeAllReleasesEveryAllocatedIndexHighestFirstOut)
{
    struct Row
    {
        const char* name;
        uint32_t allocate;
        std::vector<uint32_t> freeBefore;
        std::vector<uint32_t> expectedAfter;
    };
    const Row rows[] = {
        {"three allocated come back 3, 2, 1", 3, {}, {3, 2, 1, 4}},
        {"an already released index is not released twice", 3, {2}, {3, 1, 2, 4}},
        {"nothing allocated leaves the list as it was", 0, {}, {1, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        IndexFreeList list(kMemDefault);
        std::vector<uint32_t> handles;
        for (uint32_t i = 0; i < row.allocate; ++i)
            handles.push_back(list.AllocateHandle());
        for (uint32_t index : row.freeBefore)
            list.Free(index);
        list.FreeAll();
        // The handles go stale whether FreeAll released their index or an earlier Free did.
        for (uint32_t handle : handles)
            EXPECT_FALSE(list.IsValid(handle));
        for (size_t i = 0; i < row.expectedAfter.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(list.Allocate(), row.expectedAfter[i]);
        }
    }
}

// A stray release returns 0, logs one message and must not touch the list.
TEST(IndexFreeList, StrayReleasesAreReportedAndLeaveTheListIntact)
{
    struct Row
    {
        const char* name;
        uint32_t index;
    };
    const Row rows[] = {
        {"index 0", 0},
        {"beyond the slots", 50},
        {"an index released already", 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        IndexFreeList list(kMemDefault);
        list.Allocate();
        list.Allocate();
        list.Allocate();
        list.Free(2);
        {
            LogCapture capture;
            EXPECT_EQ(list.Free(row.index), 0u);
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {"IndexFreeList::Free: the index is not allocated."});
        }
        // Index 2 has to come out exactly once. If the repeated release had stacked it again, the
        // second call would return 2 instead of 4.
        EXPECT_EQ(list.Allocate(), 2u);
        EXPECT_EQ(list.Allocate(), 4u);
    }
}

TEST_F(IndexFreeListLabel, TheSlotArrayLivesUnderTheListsLabelAndIsFreedWithIt)
{
    {
        IndexFreeList list(static_cast<MemLabelIdentifier>(m_Label));
        // The slot array exists from construction on, before an index is handed out.
        EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
        for (int i = 0; i < 20; ++i)
            list.Allocate();
        // Slot 0 is never handed out but counts as a slot, so 20 indices make 21 slots.
        EXPECT_EQ(list.GetSlotCount(), 21u);
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}
