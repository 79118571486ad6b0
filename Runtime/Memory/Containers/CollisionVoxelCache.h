#pragma once
// Remembers the particle collision result for a cell of world space and a direction of travel,
// so particles moving through the same small region in roughly the same direction reuse one
// physics query. Cells are voxels of a grid (four times taller along y than along x and z);
// directions fall into six axis classes. A key is the 64-bit CityHash of the voxel's three
// integers XORed with the direction class; the table is open-addressed with triangular probing.
//
// The voxel size is passed to every call; one cache must always be used with one size for its
// keys to stay meaningful. No lock: one cache belongs to one thread at a time.
#include <cstddef>
#include <cstdint>

/// Three floats (a position, a direction or a stored vector).
struct CollisionVoxelVector
{
    float x;
    float y;
    float z;
};

/// The cached result of the particle module's collision query, stored and returned unchanged.
struct CollisionCacheEntry
{
    CollisionVoxelVector m_HitPoint;     // where the query hit
    CollisionVoxelVector m_HitNormal;    // the surface normal there
    int32_t m_ColliderInstanceID;        // the collider that was hit
    int32_t m_RigidbodyInstanceID;       // its rigidbody, or 0
};

/// The voxel integers of a position.
struct CollisionVoxel
{
    int32_t x;
    int32_t y;
    int32_t z;
};

/// A hash map from (voxel, direction class) to a CollisionCacheEntry.
class CollisionVoxelCache
{
public:
    /// Buckets at creation, and the fewest the table ever has.
    static constexpr size_t kMinBucketCount = 32;

    /// An empty cache of 32 buckets (allocated under label STL).
    CollisionVoxelCache();
    ~CollisionVoxelCache();
    CollisionVoxelCache(const CollisionVoxelCache&) = delete;
    CollisionVoxelCache& operator=(const CollisionVoxelCache&) = delete;

    /// Stores the entry for the position's voxel and the direction's class, overwriting an earlier
    /// one; true, or false when the table cannot be allocated or is full and cannot grow.
    bool Insert(const CollisionVoxelVector& position, const CollisionVoxelVector& direction,
        const CollisionVoxelVector& hitPoint, const CollisionVoxelVector& hitNormal, int32_t colliderInstanceID,
        int32_t rigidbodyInstanceID, float voxelSize);
    /// Copies out the entry for the position's voxel and direction's class; false (outputs left
    /// alone) when there is none.
    bool Lookup(const CollisionVoxelVector& position, const CollisionVoxelVector& direction, float voxelSize,
        CollisionVoxelVector& hitPoint, CollisionVoxelVector& hitNormal, int32_t& colliderInstanceID,
        int32_t& rigidbodyInstanceID) const;

    /// Forgets every entry (the buckets stay allocated): no earlier surface answers a lookup.
    /// Nothing is erased one at a time, so the deleted-key question never arises.
    void Clear();

    /// Number of stored entries.
    size_t GetEntryCount() const { return m_EntryCount; }
    /// Number of buckets (a power of two, at least 32).
    size_t GetBucketCount() const { return m_BucketCount; }

    /// (floor(x / s), floor(y / (4 s)), floor(z / s)), each outside the 32-bit range (or NaN) as -2^31.
    static CollisionVoxel ComputeVoxel(const CollisionVoxelVector& position, float voxelSize);
    /// 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z by the largest absolute component (ties to x, then y).
    static int32_t ComputeDirectionClass(const CollisionVoxelVector& direction);
    /// CityHash64 of the voxel's 12 little-endian bytes XORed with the direction class.
    static uint64_t ComputeKey(const CollisionVoxelVector& position, const CollisionVoxelVector& direction, float voxelSize);

private:
    struct Bucket;

    bool GrowForOneMore();
    Bucket* FindBucket(uint64_t key) const;

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_EntryCount = 0;
    uint64_t m_EmptyKey;
    // A key that happens to equal the empty key cannot live in a bucket; it gets this slot.
    bool m_HasEmptyKeyEntry = false;
    CollisionCacheEntry m_EmptyKeyEntry = {};
};
