#include "Runtime/Memory/HeapPoolMap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

// Leaves are taken from the C library when first needed (the map sits beneath the memory manager)
// and never freed; the root is zero-filled static storage, so only the portion of it that addresses
// touch is ever paged in.

std::atomic<HeapPoolMap::Detail::Leaf*> HeapPoolMap::Detail::g_Root[HeapPoolMap::Detail::kRootEntries];

namespace
{
using HeapPoolMapLeaf = HeapPoolMap::Detail::Leaf;
using HeapPoolMap::Detail::g_Root;
using HeapPoolMap::Detail::kGranuleShift;
using HeapPoolMap::Detail::kLeafBits;
using HeapPoolMap::Detail::kLeafEntries;

HeapPoolMapLeaf* HeapPoolMapLeafFor(uintptr_t granule, bool create)
{
    std::atomic<HeapPoolMapLeaf*>& slot = g_Root[granule >> kLeafBits];
    HeapPoolMapLeaf* leaf = slot.load(std::memory_order_acquire);
    if (leaf != nullptr || !create)
        return leaf;
    // Zero bytes are null entries.
    HeapPoolMapLeaf* fresh = static_cast<HeapPoolMapLeaf*>(calloc(1, sizeof(HeapPoolMapLeaf)));
    if (fresh == nullptr)
        return nullptr;
    if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    free(fresh);
    return leaf;
}

// The granules wholly inside the range, as [first, end); empty for addresses past 48 bits.
bool HeapPoolMapGranules(const void* memory, size_t bytes, uintptr_t& first, uintptr_t& end)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    if (bytes > (uintptr_t(1) << 48) || start >= (uintptr_t(1) << 48) - bytes)
        return false;
    first = (start + HeapPoolMap::kGranuleSize - 1) >> kGranuleShift;
    end = (start + bytes) >> kGranuleShift;
    return first < end;
}

void HeapPoolMapStore(const void* memory, size_t bytes, const void* pool)
{
    uintptr_t first = 0;
    uintptr_t end = 0;
    if (!HeapPoolMapGranules(memory, bytes, first, end))
        return;
    for (uintptr_t granule = first; granule < end; ++granule)
    {
        if (HeapPoolMapLeaf* leaf = HeapPoolMapLeafFor(granule, pool != nullptr))
            leaf->m_Pools[granule & (kLeafEntries - 1)].store(pool, std::memory_order_release);
    }
}
} // namespace

void HeapPoolMap::Register(const void* memory, size_t bytes, const void* pool)
{
    HeapPoolMapStore(memory, bytes, pool);
}

void HeapPoolMap::Unregister(const void* memory, size_t bytes)
{
    HeapPoolMapStore(memory, bytes, nullptr);
}
