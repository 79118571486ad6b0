/*
 * Sends the kit's allocation calls to one process-wide allocator, and implements the plain C heap
 * version of it. Each forwarding function loads the pointer once, so its null test and its call
 * use the same allocator. Blocks carry no mark of their origin, so a block must be freed while the
 * allocator that made it is installed.
 */
#include "Runtime/GI/Kit/GeoMemory.h"

#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<Geo::MemoryAllocator*> g_GeoAllocator{nullptr};
}

namespace Geo
{
void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int32_t, const char*)
{
    // posix_memalign needs a power of two that is a multiple of the pointer size, so smaller
    // requests go to malloc.
    if (alignment < 8)
        return std::malloc(size);
    void* block = nullptr;
    // Failure is reported by the return value; an alignment such as 12 ends here as null.
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void AnsiAllocator::Free(void* pointer, const char*, int32_t, const char*)
{
    std::free(pointer);
}

void* AnsiAllocator::Reallocate(void* pointer, size_t size, size_t, const char*, int32_t, const char*)
{
    return std::realloc(pointer, size);
}

MemoryAllocator* SetMemoryAllocator(MemoryAllocator* allocator)
{
    // The swap is one atomic step, so the caller gets exactly the allocator it replaced and can
    // put it back later.
    return g_GeoAllocator.exchange(allocator, std::memory_order_acq_rel);
}

MemoryAllocator* GetMemoryAllocator()
{
    return g_GeoAllocator.load(std::memory_order_acquire);
}

void* GeoAlignedMalloc(size_t size, size_t alignment, const char* file, int32_t line, const char* description)
{
    MemoryAllocator* allocator = GetMemoryAllocator();
    return allocator != nullptr ? allocator->Allocate(size, alignment, file, line, description) : nullptr;
}

void GeoFree(void* pointer, const char* file, int32_t line, const char* description)
{
    if (pointer == nullptr)
        return;
    if (MemoryAllocator* allocator = GetMemoryAllocator())
        allocator->Free(pointer, file, line, description);
}

void* GeoRealloc(void* pointer, size_t size, size_t alignment, const char* file, int32_t line, const char* description)
{
    MemoryAllocator* allocator = GetMemoryAllocator();
    return allocator != nullptr ? allocator->Reallocate(pointer, size, alignment, file, line, description) : nullptr;
}
} // namespace Geo
