/*
 * Creates and frees a mask held as two blocks, a header and its element array, both from the
 * caller's allocator.
 */
#include "Runtime/Animation/Skeleton/SkeletonMask.h"

#include <cstring>
#include <new>

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* source, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonMask), alignof(SkeletonMask));
    if (memory == nullptr)
        return nullptr;
    SkeletonMask* mask = new (memory) SkeletonMask();
    mask->m_Count = count;
    // An empty mask keeps a null m_Data, and `source` is not read, so it may be null here.
    if (count == 0)
        return mask;
    const size_t bytes = size_t(count) * sizeof(SkeletonMaskElement);
    void* elements = allocator.Allocate(bytes, alignof(SkeletonMaskElement));
    if (elements == nullptr)
    {
        // Frees the header when the elements cannot be allocated, so a null result leaves nothing
        // behind.
        allocator.Deallocate(mask);
        return nullptr;
    }
    std::memset(elements, 0, bytes);
    std::memcpy(elements, source, bytes);
    mask->m_Data.Set(static_cast<SkeletonMaskElement*>(elements));
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, BlobAllocator& allocator)
{
    if (mask == nullptr)
        return;
    allocator.Deallocate(mask->m_Data.Get());
    allocator.Deallocate(mask);
}
