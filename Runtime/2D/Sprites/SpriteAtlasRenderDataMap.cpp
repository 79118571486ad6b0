/*
 * Stores sprite placements in a hash table whose free buckets are recognised by their key alone.
 * Find and Insert both rely on FindBucket, which returns either the key's bucket or the free one
 * where it belongs, and Insert grows the table first so that such a bucket exists.
 */
#include "Runtime/2D/Sprites/SpriteAtlasRenderDataMap.h"

#include <cstring>

#include "Runtime/Memory/Hashing/SpookyHash.h"

namespace
{
constexpr size_t kMinAtlasMapBuckets = 32;

void KeyBytes(const SpriteRenderDataKey& key, uint8_t bytes[24])
{
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
}
} // namespace

SpriteAtlasRenderDataMap::SpriteAtlasRenderDataMap() : m_Buckets(kMemSpriteAtlas)
{
    m_Buckets.resize_initialized(kMinAtlasMapBuckets);
}

void SpriteAtlasRenderDataMap::Clear()
{
    m_Buckets.clear();
    m_Buckets.resize_initialized(kMinAtlasMapBuckets);
    m_Count = 0;
}

uint32_t SpriteAtlasRenderDataMap::Hash(const SpriteRenderDataKey& key)
{
    uint8_t bytes[24];
    KeyBytes(key, bytes);
    uint64_t word0 = 0, word1 = 0;
    SpookyHash128(bytes, sizeof(bytes), &word0, &word1);
    // All four 32-bit halves are folded together, so the low bits that pick the bucket depend on
    // the whole 128-bit hash.
    return uint32_t(word0) ^ uint32_t(word0 >> 32) ^ uint32_t(word1) ^ uint32_t(word1 >> 32);
}

bool SpriteAtlasRenderDataMap::IsFreeKey(const SpriteRenderDataKey& key)
{
    return !key.first.IsValid() && key.second == 0;
}

size_t SpriteAtlasRenderDataMap::FindBucket(const SpriteRenderDataKey& key) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = Hash(key) & mask;
    // The table is never more than half full, so a free bucket ends every probe.
    for (size_t step = 1;; ++step)
    {
        const SpriteRenderDataKey& stored = m_Buckets[bucket].key;
        if (IsFreeKey(stored) || stored == key)
            return bucket;
        // The step grows by one each time, giving offsets 0, 1, 3, 6, 10 from the home bucket.
        // With a power-of-two size this sequence reaches every bucket.
        bucket = (bucket + step) & mask;
    }
}

const SpriteAtlasData* SpriteAtlasRenderDataMap::Find(const SpriteRenderDataKey& key) const
{
    if (m_Count == 0 || IsFreeKey(key))
        return nullptr;
    const Bucket& bucket = m_Buckets[FindBucket(key)];
    return IsFreeKey(bucket.key) ? nullptr : &bucket.data;
}

bool SpriteAtlasRenderDataMap::Insert(const SpriteRenderDataKey& key, const SpriteAtlasData& data)
{
    if (IsFreeKey(key))
        return false;
    if (!IsFreeKey(m_Buckets[FindBucket(key)].key))
        return false;
    if (m_Count + 1 > m_Buckets.size() / 2)
    {
        size_t bucketCount = kMinAtlasMapBuckets;
        // At 16 entries in 32 buckets, the 17th insertion gives 17 > 16; 32 is too small, and 64
        // passes since 17 < 32.
        while (m_Count + 1 >= bucketCount / 2)
            bucketCount *= 2;
        Rebuild(bucketCount);
    }
    // Growing moves entries, so the bucket is searched for again.
    Bucket& bucket = m_Buckets[FindBucket(key)];
    bucket.key = key;
    bucket.data = data;
    ++m_Count;
    return true;
}

void SpriteAtlasRenderDataMap::Rebuild(size_t bucketCount)
{
    dynamic_array<Bucket> old(kMemSpriteAtlas);
    // The swap leaves m_Buckets empty, so the resize creates only free buckets. Each entry is then
    // probed anew because the mask has changed; m_Count stays as it is.
    old.swap(m_Buckets);
    m_Buckets.resize_initialized(bucketCount);
    for (const Bucket& bucket : old)
        if (!IsFreeKey(bucket.key))
            m_Buckets[FindBucket(bucket.key)] = bucket;
}
