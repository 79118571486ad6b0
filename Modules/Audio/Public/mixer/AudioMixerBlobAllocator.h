#pragma once
// The blob allocator a mixer's constant and run-time record come from: each block straight from
// the memory manager under the mixer's label and given back one by one, so that freeing the
// constant array by array returns the label to where it was.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Memory/Allocation.h"

class AudioMixerBlobAllocator final : public BlobAllocator
{
public:
    explicit AudioMixerBlobAllocator(MemLabelIdentifier label = kMemAudio) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        return AllocateMemory(size, alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    }
    void Deallocate(void* pointer) override { FreeMemory(pointer, m_Label); }

private:
    MemLabelIdentifier m_Label;
};
