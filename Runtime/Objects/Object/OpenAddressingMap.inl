// Bodies of OpenAddressingMap; included only by the .cpp files that instantiate a map.
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"

template <class Traits, class Value>
OpenAddressingMap<Traits, Value>::OpenAddressingMap(MemLabelIdentifier bucketLabel, uint32_t bucketCount,
    bool keepRetiredBuckets)
    : m_KeepRetiredBuckets(keepRetiredBuckets), m_BucketLabel(bucketLabel)
{
    if (bucketCount < kMinimumMapBucketCount)
        bucketCount = kMinimumMapBucketCount;
    m_Array.store(AllocateArray(bucketCount, m_BucketLabel), std::memory_order_release);
    SetThresholds(bucketCount);
}

template <class Traits, class Value>
OpenAddressingMap<Traits, Value>::~OpenAddressingMap()
{
    ReclaimRetiredBuckets();
    FreeMemory(m_Array.load(std::memory_order_relaxed), m_BucketLabel);
}

template <class Traits, class Value>
typename OpenAddressingMap<Traits, Value>::BucketArray* OpenAddressingMap<Traits, Value>::AllocateArray(
    uint32_t bucketCount, MemLabelIdentifier label)
{
    const size_t bytes = offsetof(BucketArray, buckets) + sizeof(Bucket) * size_t(bucketCount);
    // The memory manager reports an allocation failure and ends the run: a map cannot go on
    // without its buckets.
    BucketArray* array = static_cast<BucketArray*>(AllocateMemory(bytes, 16, label));
    array->nextRetired = nullptr;
    array->mask = bucketCount - 1;
    array->padding = 0;
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        new (&array->buckets[i].key) std::atomic<Key>(Traits::EmptyKey());
        new (&array->buckets[i].value) std::atomic<Value*>(nullptr);
    }
    return array;
}

template <class Traits, class Value>
uint32_t OpenAddressingMap<Traits, Value>::GetBucketCount() const
{
    return m_Array.load(std::memory_order_acquire)->mask + 1;
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::SetThresholds(uint32_t bucketCount)
{
    m_GrowThreshold = bucketCount / 2;
    m_ShrinkThreshold = bucketCount / 5;
}

template <class Traits, class Value>
const typename OpenAddressingMap<Traits, Value>::Bucket* OpenAddressingMap<Traits, Value>::Find(Key key) const
{
    if (GetLiveCount() == 0)
        return nullptr;
    const BucketArray* array = m_Array.load(std::memory_order_acquire);
    uint32_t index = Traits::Hash(key) & array->mask;
    for (uint32_t step = 1;; ++step)
    {
        const Bucket& bucket = array->buckets[index];
        const Key stored = bucket.GetKey();
        if (stored == Traits::EmptyKey())
            return nullptr;
        if (stored != Traits::DeletedKey() && Traits::Equal(stored, key))
            return &bucket;
        // Every array keeps at least half its buckets empty, so the probe always ends.
        index = (index + step) & array->mask;
    }
}

template <class Traits, class Value>
Value* OpenAddressingMap<Traits, Value>::FindValue(Key key) const
{
    const Bucket* bucket = Find(key);
    return bucket != nullptr ? bucket->GetValue() : nullptr;
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::PlaceInto(BucketArray& array, Key key, Value* value)
{
    uint32_t index = Traits::Hash(key) & array.mask;
    for (uint32_t step = 1; array.buckets[index].key.load(std::memory_order_relaxed) != Traits::EmptyKey(); ++step)
        index = (index + step) & array.mask;
    array.buckets[index].value.store(value, std::memory_order_relaxed);
    array.buckets[index].key.store(key, std::memory_order_relaxed);
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::Rebuild(uint32_t bucketCount)
{
    BucketArray* old = m_Array.load(std::memory_order_relaxed);
    BucketArray* fresh = AllocateArray(bucketCount, m_BucketLabel);
    uint32_t live = 0;
    for (uint32_t i = 0; i <= old->mask; ++i)
    {
        const Key key = old->buckets[i].key.load(std::memory_order_relaxed);
        if (key == Traits::EmptyKey() || key == Traits::DeletedKey())
            continue;
        PlaceInto(*fresh, key, old->buckets[i].value.load(std::memory_order_relaxed));
        ++live;
    }
    // The live count a reader tests stays as it was: a rebuild moves entries, it neither adds nor
    // removes one. A reader still on the old array finds every entry that was live there.
    m_ElementCount.store(live, std::memory_order_relaxed);
    m_DeletedCount.store(0, std::memory_order_relaxed);
    m_Array.store(fresh, std::memory_order_release);
    SetThresholds(bucketCount);
    if (m_KeepRetiredBuckets)
    {
        old->nextRetired = m_Retired;
        m_Retired = old;
        ++m_RetiredCount;
    }
    else
    {
        FreeMemory(old, m_BucketLabel);
    }
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::ReclaimRetiredBuckets()
{
    while (m_Retired != nullptr)
    {
        BucketArray* next = m_Retired->nextRetired;
        FreeMemory(m_Retired, m_BucketLabel);
        m_Retired = next;
    }
    m_RetiredCount = 0;
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::ResizeBeforeInsert()
{
    const uint32_t bucketCount = GetBucketCount();
    if (m_ConsiderShrinking)
    {
        m_ConsiderShrinking = false;
        const uint32_t live = GetLiveCount();
        if (live < m_ShrinkThreshold && bucketCount > kMinimumMapBucketCount)
        {
            uint32_t size = bucketCount / 2;
            while (size > kMinimumMapBucketCount && live < size / 5)
                size /= 2;
            Rebuild(size);
        }
    }
    const uint32_t elements = GetElementCount();
    if (elements + 1 > m_GrowThreshold)
    {
        uint64_t needed = kMinimumMapBucketCount;
        while (needed / 2 <= uint64_t(elements) + 1)
            needed *= 2;
        const uint32_t current = GetBucketCount();
        if (needed > current)
        {
            uint64_t size = current;
            while (size / 2 <= uint64_t(GetLiveCount()) + 1)
                size *= 2;
            Rebuild(static_cast<uint32_t>(size));
        }
    }
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::Reserve(uint32_t additional)
{
    const uint64_t live = GetLiveCount();
    const uint64_t wanted = live + additional;
    // The smallest array that holds the batch without growing on the way.
    uint64_t size = kMinimumMapBucketCount;
    while (size / 2 < wanted && size < (uint64_t(1) << 31))
        size *= 2;
    const uint32_t current = GetBucketCount();
    if (m_ConsiderShrinking)
    {
        // The batch's first insertion would shrink a sparse map and the rest grow it again at
        // every doubling: shrink no further than the batch needs, now.
        m_ConsiderShrinking = false;
        if (live < m_ShrinkThreshold && current > kMinimumMapBucketCount)
        {
            uint64_t shrunk = current / 2;
            while (shrunk > kMinimumMapBucketCount && live < shrunk / 5)
                shrunk /= 2;
            if (shrunk > size)
                size = shrunk;
        }
        else if (size < current)
            size = current;
    }
    else if (size < current)
        size = current;
    // Erased markers count as occupied: an array too crowded for the batch is rebuilt too.
    if (size != current || uint64_t(GetElementCount()) + additional > m_GrowThreshold)
        Rebuild(static_cast<uint32_t>(size));
}

template <class Traits, class Value>
bool OpenAddressingMap<Traits, Value>::Insert(Key key, Value* value)
{
    ResizeBeforeInsert();
    BucketArray* array = m_Array.load(std::memory_order_relaxed);
    uint32_t index = Traits::Hash(key) & array->mask;
    Bucket* firstDeleted = nullptr;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = array->buckets[index];
        const Key stored = bucket.key.load(std::memory_order_relaxed);
        if (stored == Traits::EmptyKey())
        {
            Bucket& target = firstDeleted != nullptr ? *firstDeleted : bucket;
            target.value.store(value, std::memory_order_relaxed);
            target.key.store(key, std::memory_order_release);
            if (firstDeleted != nullptr)
                m_DeletedCount.fetch_sub(1, std::memory_order_release);
            else
                m_ElementCount.fetch_add(1, std::memory_order_release);
            m_LiveCount.fetch_add(1, std::memory_order_release);
            return true;
        }
        if (stored == Traits::DeletedKey())
        {
            if (firstDeleted == nullptr)
                firstDeleted = &bucket;
        }
        else if (Traits::Equal(stored, key))
        {
            return false;
        }
        index = (index + step) & array->mask;
    }
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::InsertOrAssign(Key key, Value* value)
{
    if (const Bucket* bucket = Find(key))
    {
        const_cast<Bucket*>(bucket)->value.store(value, std::memory_order_release);
        return;
    }
    Insert(key, value);
}

template <class Traits, class Value>
void OpenAddressingMap<Traits, Value>::Erase(const Bucket* position)
{
    Bucket* bucket = const_cast<Bucket*>(position);
    bucket->key.store(Traits::DeletedKey(), std::memory_order_release);
    bucket->value.store(nullptr, std::memory_order_release);
    m_DeletedCount.fetch_add(1, std::memory_order_release);
    m_LiveCount.fetch_sub(1, std::memory_order_release);
    m_ConsiderShrinking = true;
}

template <class Traits, class Value>
bool OpenAddressingMap<Traits, Value>::EraseKey(Key key)
{
    const Bucket* bucket = Find(key);
    if (bucket == nullptr)
        return false;
    Erase(bucket);
    return true;
}
