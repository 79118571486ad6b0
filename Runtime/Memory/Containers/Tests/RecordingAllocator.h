/*
 * Ties a table of live blocks to counters that the container tests read. Allocate and Reallocate
 * hand out aligned blocks and enter them in the table, and Deallocate looks a pointer up there
 * before it frees it. RecordingLabelTest registers the allocator with the memory manager before a
 * test body and, after it, checks the table and the counters before removing the label. Strings
 * and blocks built under m_Label therefore have to be gone when the body ends.
 */
#pragma once
// A test allocator registered under a custom label: serves blocks from the C library and records
// every request, so container tests can see exactly which blocks a container takes and gives back.
// The block table is a fixed array: the allocator sits beneath the memory manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

class RecordingAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxBlocks = 64;

    RecordingAllocator() : BaseAllocator("RECORDING") {}

    void* Allocate(size_t size, size_t alignment) override
    {
        // A refused request returns before the table and the counters change, so tests can compare
        // both across a failure.
        if (m_FailRequests)
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        Remember(block, size);
        ++m_Allocations;
        m_LastSize = size;
        m_LastAlignment = alignment;
        return block;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        if (m_FailRequests)
            return nullptr;
        const int index = Find(pointer);
        if (index < 0)
            return nullptr;
        void* block = nullptr;
        // The C library's realloc would not keep a larger alignment, so a new block is taken and
        // filled. The old one is freed only after that, which leaves it intact when the request
        // fails.
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        const size_t oldSize = m_Sizes[index];
        // Copies the smaller size: shrinking from 41 to 21 bytes copies 21.
        std::memcpy(block, pointer, oldSize < size ? oldSize : size);
        free(pointer);
        m_Blocks[index] = block;
        m_Sizes[index] = size;
        ++m_Reallocations;
        m_LastSize = size;
        m_LastAlignment = alignment;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        const int index = Find(pointer);
        if (index < 0)
        {
            // Null ends up here too, because Find never matches it. The pointer is counted but not
            // freed.
            ++m_ForeignFrees;
            return;
        }
        free(pointer);
        // The C library may hand out the same address again, so the slot has to stop matching it.
        // The stale size does no harm, since sizes are read only through a slot that Find matched.
        m_Blocks[index] = nullptr;
        ++m_Frees;
    }
    bool TryDeallocate(void* pointer) override
    {
        Deallocate(pointer);
        return true;
    }
    bool Contains(const void* pointer) const override { return Find(pointer) >= 0; }
    size_t GetPtrSize(const void* pointer) const override
    {
        const int index = Find(pointer);
        return index >= 0 ? m_Sizes[index] : 0;
    }

    int LiveBlocks() const
    {
        int live = 0;
        for (const void* block : m_Blocks)
            live += block != nullptr ? 1 : 0;
        return live;
    }
    /// Requests (allocations and reallocations) since construction.
    int Requests() const { return m_Allocations + m_Reallocations; }

    int m_Allocations = 0;
    int m_Reallocations = 0;
    int m_Frees = 0;
    int m_ForeignFrees = 0;
    size_t m_LastSize = 0;
    size_t m_LastAlignment = 0;
    bool m_FailRequests = false;

private:
    int Find(const void* pointer) const
    {
        for (int i = 0; i < kMaxBlocks; ++i)
        {
            // Empty slots hold null, so without this check a null pointer would match the first
            // free slot.
            if (pointer != nullptr && m_Blocks[i] == pointer)
                return i;
        }
        return -1;
    }
    void Remember(void* block, size_t size)
    {
        for (int i = 0; i < kMaxBlocks; ++i)
        {
            if (m_Blocks[i] == nullptr)
            {
                m_Blocks[i] = block;
                m_Sizes[i] = size;
                return;
            }
        }
        ADD_FAILURE() << "RecordingAllocator: more than " << kMaxBlocks << " live blocks";
    }

    void* m_Blocks[kMaxBlocks] = {};
    size_t m_Sizes[kMaxBlocks] = {};
};

/// Registers a RecordingAllocator for each test and checks that every block came back.
class RecordingLabelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here bypasses the test body, but googletest still calls TearDown, which
        // therefore repeats the check.
        if (kMemoryPassThrough)
            GTEST_SKIP() << "pass-through builds do not route custom labels";
        m_Label = static_cast<MemLabelIdentifier>(GetMemoryManager().AddCustomAllocator(&m_Allocator));
        ASSERT_GE(static_cast<int32_t>(m_Label), kMemLabelCount);
    }
    void TearDown() override
    {
        if (kMemoryPassThrough)
            return;
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0) << "a container leaked a block";
        EXPECT_EQ(m_Allocator.m_ForeignFrees, 0) << "a container freed memory it did not own";
        GetMemoryManager().RemoveCustomAllocator(m_Label);
    }

    RecordingAllocator m_Allocator;
    MemLabelIdentifier m_Label = kMemDefault;
};
