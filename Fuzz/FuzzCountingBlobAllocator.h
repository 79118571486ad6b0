#pragma once
// The fuzz targets' blob allocator: every block its own heap allocation, counted, so a target can
// check that everything it built was returned.
#include <cstdint>
#include <cstdlib>

#include "Runtime/Animation/Blobs/BlobAllocator.h"

class FuzzCountingBlobAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = std::aligned_alloc(alignment < 16 ? 16 : alignment, ((size == 0 ? 1 : size) + 63) & ~size_t(63));
        if (block != nullptr)
            ++m_Live;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        --m_Live;
        std::free(pointer);
    }
    int64_t m_Live = 0;
};
