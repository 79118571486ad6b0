#pragma once
// A blob allocator over one caller-owned block of fixed size: a builder sizes the block first and
// lays a header and its arrays out in it. A request that does not fit gets null and leaves the
// cursor where it was. No lock; one building operation uses it.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"

class LinearBlobAllocator final : public BlobAllocator
{
public:
    /// Carves from [base, base + size); the caller keeps the block.
    LinearBlobAllocator(void* base, size_t size);

    /// The next multiple of `alignment` (a power of two) at or behind the cursor, when `size`
    /// bytes from there still end inside the block (ending exactly at its end fits); else null.
    void* Allocate(size_t size, size_t alignment) override;
    /// Does nothing.
    void Deallocate(void* pointer) override;

    /// Bytes used so far, padding included.
    size_t GetUsedBytes() const { return m_Cursor - m_Base; }

private:
    uintptr_t m_Cursor;
    uintptr_t m_Base;
    size_t m_Size;
};
