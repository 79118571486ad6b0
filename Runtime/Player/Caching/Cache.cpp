/*
 * Makes cache records, hands each one the next identifier and counts its references. Create builds
 * a record inside labelled memory and marks it as owning that block, which is what lets the last
 * Release destroy and free it.
 */
#include "Runtime/Player/Caching/Cache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
// Read and written back without a lock: records are made on the main thread only.
int32_t s_NextCacheIdentifier = kFirstCacheIdentifier;

int32_t TakeCacheIdentifier()
{
    const int32_t identifier = s_NextCacheIdentifier;
    s_NextCacheIdentifier = identifier + 1;
    return identifier;
}
} // namespace

Cache::Cache() : Cache(kCacheDefaultLabel)
{
}

Cache::Cache(MemLabelIdentifier label) : m_MemoryLabel(label), m_CacheIdentifier(TakeCacheIdentifier())
{
}

Cache* Cache::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemoryForLabel(sizeof(Cache), alignof(Cache), label, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    Cache* cache = new (block) Cache(label);
    cache->m_OwnsAllocation = true;
    return cache;
}

int32_t Cache::PeekNextCacheIdentifier()
{
    return s_NextCacheIdentifier;
}

void Cache::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Cache::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1 || !m_OwnsAllocation)
        return;
    // The label is a member, so it is copied out before the destructor ends the record's lifetime;
    // FreeMemory still needs it afterwards.
    const MemLabelIdentifier label = m_MemoryLabel;
    this->~Cache();
    FreeMemory(this, label);
}
