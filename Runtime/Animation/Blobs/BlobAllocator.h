#pragma once
// The allocator interface of animation blobs: records linked by self-relative offsets are carved
// from one of these, so that a blob can be laid out in a few blocks and freed all at once by its
// owner. Neither implementation locks; one thread uses an instance at a time.
#include <cstddef>

class BlobAllocator
{
public:
    virtual ~BlobAllocator() = default;
    /// `size` bytes at a multiple of `alignment` (a power of two), or null when they cannot be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    /// Gives a block back where the allocator can; the blob allocators here free only all at once.
    virtual void Deallocate(void* pointer) = 0;
};
