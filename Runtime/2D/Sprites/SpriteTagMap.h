#pragma once
// The atlas manager's tables by tag: open addressing over a power of two of buckets (at least
// 32), each further probe one bucket farther than the last, tags hashed with XXH32 (seed
// 0x8F37154B) and compared by length and bytes. Rebuilt larger before an insertion would fill more
// than half the buckets (live and erased); after an erasure, the next insertion first shrinks a
// table whose live entries are under a fifth of its buckets. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// XXH32 of the tag's bytes with the tables' seed.
uint32_t HashSpriteAtlasTag(const core::string& tag);

template<class Value>
class SpriteTagMap
{
public:
    SpriteTagMap() { m_Buckets.resize(kMinBuckets); }

    /// The value of the tag, or null. The pointer lives until the next insertion or erasure.
    Value* Find(const core::string& tag)
    {
        const size_t bucket = Probe(tag);
        return m_Buckets[bucket].state == kLive ? &m_Buckets[bucket].value : nullptr;
    }
    /// The value of the tag, made empty when absent.
    Value& FindOrInsert(const core::string& tag)
    {
        if (Value* found = Find(tag))
            return *found;
        if (m_ShrinkPending)
        {
            m_ShrinkPending = false;
            size_t count = m_Buckets.size();
            while (count > kMinBuckets && m_Live * 5 < count)
                count /= 2;
            if (count != m_Buckets.size())
                Rebuild(count);
        }
        if (m_Live + m_Erased + 1 > m_Buckets.size() / 2)
        {
            size_t count = kMinBuckets;
            while (m_Live + 1 >= count / 2)
                count *= 2;
            Rebuild(count);
        }
        Bucket& bucket = m_Buckets[ProbeForInsert(tag)];
        if (bucket.state == kErased)
            --m_Erased;
        bucket.state = kLive;
        bucket.key = tag;
        bucket.value = Value();
        ++m_Live;
        return bucket.value;
    }
    void Erase(const core::string& tag)
    {
        const size_t index = Probe(tag);
        Bucket& bucket = m_Buckets[index];
        if (bucket.state != kLive)
            return;
        bucket.state = kErased;
        bucket.value = Value();
        bucket.key = core::string();
        --m_Live;
        ++m_Erased;
        m_ShrinkPending = true;
    }
    /// Calls visit(tag, value) for every live entry in table order.
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (Bucket& bucket : m_Buckets)
            if (bucket.state == kLive)
                visit(bucket.key, bucket.value);
    }
    size_t GetCount() const { return m_Live; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

private:
    static constexpr size_t kMinBuckets = 32;
    enum BucketState : uint8_t
    {
        kFree = 0,
        kLive = 1,
        kErased = 2,
    };
    struct Bucket
    {
        core::string key;
        Value value{};
        BucketState state = kFree;
    };

    // The bucket holding the tag, else the free bucket ending its probe.
    size_t Probe(const core::string& tag) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t bucket = HashSpriteAtlasTag(tag) & mask;
        for (size_t step = 1; step <= m_Buckets.size(); ++step)
        {
            const Bucket& candidate = m_Buckets[bucket];
            if (candidate.state == kFree || (candidate.state == kLive && candidate.key == tag))
                return bucket;
            bucket = (bucket + step) & mask;
        }
        return bucket;
    }
    // The first free or erased bucket of the tag's probe.
    size_t ProbeForInsert(const core::string& tag) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t bucket = HashSpriteAtlasTag(tag) & mask;
        for (size_t step = 1; m_Buckets[bucket].state == kLive; ++step)
            bucket = (bucket + step) & mask;
        return bucket;
    }
    void Rebuild(size_t bucketCount)
    {
        std::vector<Bucket, stl_allocator<Bucket, kMemSpriteAtlas>> old(bucketCount);
        old.swap(m_Buckets);
        m_Erased = 0;
        for (Bucket& bucket : old)
            if (bucket.state == kLive)
            {
                Bucket& target = m_Buckets[ProbeForInsert(bucket.key)];
                target.key = std::move(bucket.key);
                target.value = std::move(bucket.value);
                target.state = kLive;
            }
    }

    std::vector<Bucket, stl_allocator<Bucket, kMemSpriteAtlas>> m_Buckets;
    size_t m_Live = 0;
    size_t m_Erased = 0;
    bool m_ShrinkPending = false;
};
