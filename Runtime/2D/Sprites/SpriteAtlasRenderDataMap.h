#pragma once
// The placements of an atlas's sprites by render data key: an open-addressing table with a power
// of two of buckets, at least 32, linear probing by one more bucket each step, grown before it
// would be more than half full. The all-zero key marks a free bucket, so it is never stored or
// found. Entries are never removed one by one. Keys hash with SpookyHash V2 (seeds 0) over their
// 24 bytes, folded to 32 bits. One thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteAtlasData.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class SpriteAtlasRenderDataMap
{
public:
    struct Bucket
    {
        SpriteRenderDataKey key{};
        SpriteAtlasData data;
    };

    /// 32 free buckets.
    SpriteAtlasRenderDataMap();

    /// Back to 32 free buckets.
    void Clear();
    /// Stores the entry unless the key is zero or already present (the first one stays); false
    /// when nothing was stored.
    bool Insert(const SpriteRenderDataKey& key, const SpriteAtlasData& data);
    /// The entry of the key; null for a zero key or one not stored.
    const SpriteAtlasData* Find(const SpriteRenderDataKey& key) const;

    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Buckets.size(); }
    /// Every bucket in table order; free ones have the zero key.
    const dynamic_array<Bucket>& GetBuckets() const { return m_Buckets; }
    dynamic_array<Bucket>& GetBuckets() { return m_Buckets; }

    static uint32_t Hash(const SpriteRenderDataKey& key);
    static bool IsFreeKey(const SpriteRenderDataKey& key);

private:
    void Rebuild(size_t bucketCount);
    size_t FindBucket(const SpriteRenderDataKey& key) const;

    dynamic_array<Bucket> m_Buckets;
    size_t m_Count = 0;
};
