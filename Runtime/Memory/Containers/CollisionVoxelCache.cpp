#include "Runtime/Memory/Containers/CollisionVoxelCache.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/MemoryLabels.h"

// Erasure never happens, so no bucket is ever marked deleted: the reserved deleted key
// (the hash of voxel 0, 0, 0) is an ordinary key here, which matters because voxel 0, 0, 0 with
// class 0 produces exactly that key.
struct CollisionVoxelCache::Bucket
{
    uint64_t m_Key;
    CollisionCacheEntry m_Entry;
};

static_assert(sizeof(CollisionCacheEntry) == 32, "the cached entry is two vectors and two integers");

namespace
{
constexpr size_t kCollisionVoxelBucketAlignment = 16;

uint64_t HashCollisionVoxel(const CollisionVoxel& voxel)
{
    // x86-64 is little-endian, so the integers' memory order is the stored byte order.
    const int32_t values[3] = {voxel.x, voxel.y, voxel.z};
    unsigned char bytes[12];
    std::memcpy(bytes, values, sizeof(bytes));
    return CityHash64(bytes, sizeof(bytes));
}

// Truncating conversion with the processor's answer for values it cannot represent.
int32_t FloorToCollisionVoxelInteger(float value)
{
    const float floored = std::floor(value);
    if (!(floored >= -2147483648.0f && floored < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(floored);
}

size_t CollisionVoxelHomeIndex(uint64_t key, size_t mask)
{
    return static_cast<size_t>(static_cast<int64_t>(key) >> 32) & mask;
}
} // namespace

CollisionVoxelCache::CollisionVoxelCache()
{
    m_EmptyKey = HashCollisionVoxel(CollisionVoxel{INT32_MAX, INT32_MAX, INT32_MAX});
    m_Buckets = static_cast<Bucket*>(AllocateMemory(kMinBucketCount * sizeof(Bucket), kCollisionVoxelBucketAlignment,
        kMemSTL, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Buckets == nullptr)
        return;
    m_BucketCount = kMinBucketCount;
    for (size_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = Bucket{m_EmptyKey, {}};
}

void CollisionVoxelCache::Clear()
{
    for (size_t i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = Bucket{m_EmptyKey, {}};
    m_EntryCount = 0;
    m_HasEmptyKeyEntry = false;
    m_EmptyKeyEntry = {};
}

CollisionVoxelCache::~CollisionVoxelCache()
{
    if (m_Buckets != nullptr)
        FreeMemory(m_Buckets, kMemSTL);
}

CollisionVoxel CollisionVoxelCache::ComputeVoxel(const CollisionVoxelVector& position, float voxelSize)
{
    return CollisionVoxel{FloorToCollisionVoxelInteger(position.x / voxelSize),
        FloorToCollisionVoxelInteger(position.y / (4.0f * voxelSize)), FloorToCollisionVoxelInteger(position.z / voxelSize)};
}

int32_t CollisionVoxelCache::ComputeDirectionClass(const CollisionVoxelVector& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

uint64_t CollisionVoxelCache::ComputeKey(const CollisionVoxelVector& position, const CollisionVoxelVector& direction, float voxelSize)
{
    return HashCollisionVoxel(ComputeVoxel(position, voxelSize)) ^ static_cast<uint64_t>(ComputeDirectionClass(direction));
}

CollisionVoxelCache::Bucket* CollisionVoxelCache::FindBucket(uint64_t key) const
{
    // Insert always leaves an empty bucket, so one ends the probe;
    // triangular steps over a power-of-two table visit every bucket.
    const size_t mask = m_BucketCount - 1;
    size_t index = CollisionVoxelHomeIndex(key, mask);
    for (size_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.m_Key == key || bucket.m_Key == m_EmptyKey)
            return &bucket;
        index = (index + step) & mask;
    }
}

bool CollisionVoxelCache::GrowForOneMore()
{
    const size_t needed = m_EntryCount + 1;
    if (needed <= m_BucketCount / 2)
        return true;
    size_t newCount = m_BucketCount * 2;
    while (needed >= newCount / 2)
        newCount *= 2;

    Bucket* newBuckets = static_cast<Bucket*>(AllocateMemory(newCount * sizeof(Bucket), kCollisionVoxelBucketAlignment, kMemSTL,
        kAllocateOptionNone, __FILE__, __LINE__));
    if (newBuckets == nullptr)
        return false;
    for (size_t i = 0; i < newCount; ++i)
        newBuckets[i] = Bucket{m_EmptyKey, {}};

    Bucket* oldBuckets = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = newBuckets;
    m_BucketCount = newCount;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (oldBuckets[i].m_Key != m_EmptyKey)
            *FindBucket(oldBuckets[i].m_Key) = oldBuckets[i];
    }
    FreeMemory(oldBuckets, kMemSTL);
    return true;
}

bool CollisionVoxelCache::Insert(const CollisionVoxelVector& position, const CollisionVoxelVector& direction,
    const CollisionVoxelVector& hitPoint, const CollisionVoxelVector& hitNormal, int32_t colliderInstanceID,
    int32_t rigidbodyInstanceID, float voxelSize)
{
    if (m_Buckets == nullptr)
        return false;
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    const CollisionCacheEntry entry = {hitPoint, hitNormal, colliderInstanceID, rigidbodyInstanceID};

    // Room first, before the key is looked up: an update of an existing key may grow the table too.
    // A failed growth has been reported. The table may then fill further, but it must keep one
    // empty bucket, or the probe for an absent key would never end.
    if (!GrowForOneMore() && m_EntryCount + 1 >= m_BucketCount)
        return false;

    if (key == m_EmptyKey)
    {
        m_EntryCount += m_HasEmptyKeyEntry ? 0 : 1;
        m_HasEmptyKeyEntry = true;
        m_EmptyKeyEntry = entry;
        return true;
    }
    Bucket* bucket = FindBucket(key);
    if (bucket->m_Key != key)
    {
        bucket->m_Key = key;
        ++m_EntryCount;
    }
    bucket->m_Entry = entry;
    return true;
}

bool CollisionVoxelCache::Lookup(const CollisionVoxelVector& position, const CollisionVoxelVector& direction, float voxelSize,
    CollisionVoxelVector& hitPoint, CollisionVoxelVector& hitNormal, int32_t& colliderInstanceID,
    int32_t& rigidbodyInstanceID) const
{
    if (m_EntryCount == 0)
        return false;
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    const CollisionCacheEntry* entry = nullptr;
    if (key == m_EmptyKey)
    {
        if (!m_HasEmptyKeyEntry)
            return false;
        entry = &m_EmptyKeyEntry;
    }
    else
    {
        const Bucket* bucket = FindBucket(key);
        if (bucket->m_Key != key)
            return false;
        entry = &bucket->m_Entry;
    }
    hitPoint = entry->m_HitPoint;
    hitNormal = entry->m_HitNormal;
    colliderInstanceID = entry->m_ColliderInstanceID;
    rigidbodyInstanceID = entry->m_RigidbodyInstanceID;
    return true;
}
