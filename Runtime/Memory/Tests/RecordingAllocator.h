#pragma once
// Test-only. An allocator registered under a custom label for the length of one test: it serves
// blocks from the C library and records every allocation, reallocation and free with its size and
// alignment, so a test sees exactly which blocks a type takes and gives back under its label.
// The block table and the event log are fixed arrays: the allocator sits beneath the memory
// manager and must not allocate through it. Used from the test's own thread only.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

/// Serves and records the blocks of one custom label; see RecordingLabelTest for registration.
class RecordingAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxBlocks = 64;
    static constexpr int kMaxEvents = 256;

    enum class EventKind
    {
        kAllocate,
        kReallocate,
        kFree,
    };
    /// One request as the manager handed it over (alignment 0 for a free).
    struct Event
    {
        EventKind kind;
        size_t size;
        size_t alignment;
    };

    RecordingAllocator() : BaseAllocator("RECORDING") {}
    ~RecordingAllocator() override
    {
        // A leak was already reported by the fixture; the blocks still go back to the C library.
        for (void* block : m_Blocks)
            free(block);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_FailRequests)
            return nullptr;
        void* block = TakeBlock(size, alignment);
        if (block == nullptr)
            return nullptr;
        if (!Remember(block, size))
        {
            free(block);
            return nullptr;
        }
        ++m_Allocations;
        Record(EventKind::kAllocate, size, alignment);
        return block;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        if (m_FailRequests)
            return nullptr;
        const int index = Find(pointer);
        if (index < 0)
        {
            ADD_FAILURE() << "RecordingAllocator: reallocation of a block it does not hold";
            return nullptr;
        }
        // Always a new block, and the old one scribbled over, so a caller that keeps using the old
        // address reads garbage instead of the text it expects.
        void* block = TakeBlock(size, alignment);
        if (block == nullptr)
            return nullptr;
        const size_t oldSize = m_Sizes[index];
        std::memcpy(block, pointer, oldSize < size ? oldSize : size);
        std::memset(pointer, kScribble, oldSize);
        free(pointer);
        m_Blocks[index] = block;
        m_Sizes[index] = size;
        ++m_Reallocations;
        Record(EventKind::kReallocate, size, alignment);
        return block;
    }
    void Deallocate(void* pointer) override
    {
        const int index = Find(pointer);
        if (index < 0)
        {
            ++m_ForeignFrees;
            return;
        }
        Record(EventKind::kFree, m_Sizes[index], 0);
        std::memset(pointer, kScribble, m_Sizes[index]);
        free(pointer);
        m_Blocks[index] = nullptr;
        m_Sizes[index] = 0;
        ++m_Frees;
    }
    bool TryDeallocate(void* pointer) override
    {
        if (Find(pointer) < 0)
            return false;
        Deallocate(pointer);
        return true;
    }
    bool Contains(const void* pointer) const override { return Find(pointer) >= 0; }
    /// The size last asked for the block, 0 when the block is not live here.
    size_t GetPtrSize(const void* pointer) const override
    {
        const int index = Find(pointer);
        return index >= 0 ? m_Sizes[index] : 0;
    }

    /// Blocks taken and not yet freed.
    int LiveBlocks() const
    {
        int live = 0;
        for (const void* block : m_Blocks)
            live += block != nullptr ? 1 : 0;
        return live;
    }
    /// Bytes asked for by the live blocks.
    size_t LiveBytes() const
    {
        size_t bytes = 0;
        for (int i = 0; i < kMaxBlocks; ++i)
            bytes += m_Blocks[i] != nullptr ? m_Sizes[i] : 0;
        return bytes;
    }
    /// Allocations plus reallocations since construction.
    int Requests() const { return m_Allocations + m_Reallocations; }
    /// Events recorded since construction (the log keeps the first kMaxEvents).
    int EventCount() const { return m_EventCount; }
    /// Event i, i below EventCount() and kMaxEvents.
    const Event& GetEvent(int i) const { return m_Events[i]; }

    int m_Allocations = 0;
    int m_Reallocations = 0;
    int m_Frees = 0;
    /// Frees of blocks this allocator never handed out (or already took back).
    int m_ForeignFrees = 0;
    /// Size and alignment of the last allocation or reallocation.
    size_t m_LastSize = 0;
    size_t m_LastAlignment = 0;
    /// While set, every allocation and reallocation is refused.
    bool m_FailRequests = false;

private:
    // Written over every block before it goes back to the C library.
    static constexpr int kScribble = 0xDD;

    static void* TakeBlock(size_t size, size_t alignment)
    {
        void* block = nullptr;
        const size_t effectiveAlignment = alignment < sizeof(void*) ? sizeof(void*) : alignment;
        if (posix_memalign(&block, effectiveAlignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        return block;
    }
    int Find(const void* pointer) const
    {
        if (pointer == nullptr)
            return -1;
        for (int i = 0; i < kMaxBlocks; ++i)
        {
            if (m_Blocks[i] == pointer)
                return i;
        }
        return -1;
    }
    bool Remember(void* block, size_t size)
    {
        for (int i = 0; i < kMaxBlocks; ++i)
        {
            if (m_Blocks[i] == nullptr)
            {
                m_Blocks[i] = block;
                m_Sizes[i] = size;
                return true;
            }
        }
        ADD_FAILURE() << "RecordingAllocator: more than " << kMaxBlocks << " live blocks";
        return false;
    }
    void Record(EventKind kind, size_t size, size_t alignment)
    {
        if (kind != EventKind::kFree)
        {
            m_LastSize = size;
            m_LastAlignment = alignment;
        }
        if (m_EventCount < kMaxEvents)
            m_Events[m_EventCount] = Event{kind, size, alignment};
        ++m_EventCount;
    }

    void* m_Blocks[kMaxBlocks] = {};
    size_t m_Sizes[kMaxBlocks] = {};
    Event m_Events[kMaxEvents] = {};
    int m_EventCount = 0;
};

/// Registers a RecordingAllocator under a fresh custom label for each test and checks at the end
/// that every block came back and nothing foreign was freed. Custom labels keep their allocator
/// in pass-through builds too, so these tests also run under the sanitizers.
class RecordingLabelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Label = GetMemoryManager().AddCustomAllocator(&m_Allocator);
        ASSERT_GE(static_cast<int32_t>(m_Label), static_cast<int32_t>(kMemLabelCount));
        m_Registered = true;
    }
    void TearDown() override
    {
        if (!m_Registered)
            return;
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0) << "a block under the test label was not freed";
        EXPECT_EQ(m_Allocator.m_ForeignFrees, 0) << "memory the label never handed out was freed under it";
        GetMemoryManager().RemoveCustomAllocator(m_Label);
    }

    RecordingAllocator m_Allocator;
    MemLabelIdentifier m_Label = kMemDefault;

private:
    bool m_Registered = false;
};
