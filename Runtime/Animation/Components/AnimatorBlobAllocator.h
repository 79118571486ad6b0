#pragma once
// The allocator of an Animator's evaluation blobs: every block comes from the memory manager under
// the Animator's own label, and the usable bytes of the blocks still held are counted, so the
// Animator can say how much memory it holds. One thread at a time, as every blob allocator.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

class AnimatorBlobAllocator final : public BlobAllocator
{
public:
    explicit AnimatorBlobAllocator(MemLabelIdentifier label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = AllocateMemory(size, alignment < 16 ? 16 : alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
        if (block != nullptr)
            m_HeldBytes += int64_t(GetMemoryManager().GetBlockSize(block, m_Label));
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        m_HeldBytes -= int64_t(GetMemoryManager().GetBlockSize(pointer, m_Label));
        FreeMemory(pointer, m_Label);
    }

    /// Usable bytes of the blocks allocated here and not yet given back.
    int64_t GetHeldBytes() const { return m_HeldBytes; }

private:
    MemLabelIdentifier m_Label;
    int64_t m_HeldBytes = 0;
};
