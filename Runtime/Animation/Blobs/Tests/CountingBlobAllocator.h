#pragma once
// Test support: a blob allocator over the heap that counts its live blocks and bytes, fills new
// blocks with 0xCD and freed ones with 0xDD before they go, and fails the running test on a
// double free or the free of a block it never gave out.
// Its blocks live as long as the records a test builds (a crowd of avatars for a whole benchmark),
// so they are not temporary memory: on the main thread "TempAlloc" spills into "TempJobAlloc",
// and a thousand avatars' long-lived blocks pinned its pages until every job's allocation went
// to the overflow heap.
#include <cstdint>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Allocation.h"

class CountingBlobAllocator final : public BlobAllocator
{
public:
    ~CountingBlobAllocator() override
    {
        for (auto& block : m_Live)
            FreeMemory(block.first, kMemAnimation);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_FailNext)
        {
            m_FailNext = false;
            return nullptr;
        }
        void* block = AllocateMemory(size == 0 ? 1 : size, alignment < 16 ? 16 : alignment, kMemAnimation,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        std::memset(block, 0xCD, size);
        m_Live[block] = size;
        m_LiveBytes += size;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        auto found = m_Live.find(pointer);
        if (found == m_Live.end())
        {
            ADD_FAILURE() << "a block freed twice or never given out";
            return;
        }
        std::memset(pointer, 0xDD, found->second);
        m_LiveBytes -= found->second;
        m_Live.erase(found);
        FreeMemory(pointer, kMemAnimation);
    }

    size_t GetLiveBlocks() const { return m_Live.size(); }
    size_t GetLiveBytes() const { return m_LiveBytes; }
    /// The next Allocate answers null.
    void FailNext() { m_FailNext = true; }

private:
    std::map<void*, size_t> m_Live;
    size_t m_LiveBytes = 0;
    bool m_FailNext = false;
};
