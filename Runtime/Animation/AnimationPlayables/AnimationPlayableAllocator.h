#pragma once
// A blob allocator that takes every block from the memory manager under one label fixed at
// construction: "Animation" for a playable's own evaluation memory, "TempJobAlloc" for the scratch
// of an evaluation pass. Any thread; it keeps no state of its own.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Allocation.h"

class LabelBlobAllocator final : public BlobAllocator
{
public:
    explicit LabelBlobAllocator(MemLabelIdentifier label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        return AllocateMemory(size, alignment < 16 ? 16 : alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    }
    void Deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            FreeMemory(pointer, m_Label);
    }

private:
    MemLabelIdentifier m_Label;
};
