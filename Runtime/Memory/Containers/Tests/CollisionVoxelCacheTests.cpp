/*
 * Checks the collision cache from the outside: how a position and a direction become a key, what a
 * lookup returns, and how the table grows and clears. The first three tests pin the static steps,
 * from position to voxel, from direction to one of six classes, and from both to a 64-bit key. The
 * later ones fill a cache, largely through a helper that fixes the direction to +X and the voxel
 * size to 1, and read it back through a lookup helper. Insertion and lookup must agree on the
 * voxel size, since it decides the voxel and so the key.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/Containers/CollisionVoxelCache.h"

namespace
{
// This is direction class 0, so the key of a +X entry is the voxel hash unchanged by the XOR.
const CollisionVoxelVector kPlusX = {1.0f, 0.0f, 0.0f};

struct CollisionLookupResult
{
    bool found;
    // After a miss this still holds the sentinels, so it is stored data only when found is true.
    CollisionCacheEntry entry;
};

CollisionLookupResult LookupCollisionEntry(const CollisionVoxelCache& cache, CollisionVoxelVector position,
    CollisionVoxelVector direction, float voxelSize)
{
    // Sentinels show whether Lookup wrote the outputs.
    CollisionLookupResult result = {false, {{-7, -7, -7}, {-7, -7, -7}, -7, -7}};
    result.found = cache.Lookup(position, direction, voxelSize, result.entry.m_HitPoint, result.entry.m_HitNormal, result.entry.m_ColliderInstanceID, result.entry.m_RigidbodyInstanceID);
    return result;
}

// Stores value as the collider ID and -value as the rigidbody ID, so a later lookup can tell which
// insertion it got. A failing ASSERT_TRUE returns from this helper only; the calling test runs on.
void InsertCollisionEntry(CollisionVoxelCache& cache, CollisionVoxelVector position, int32_t value)
{
    const CollisionVoxelVector a = {float(value), 0, 0};
    ASSERT_TRUE(cache.Insert(position, kPlusX, a, a, value, -value, 1.0f));
}

// Distinct voxels along x, one per insertion.
CollisionVoxelVector DistinctPosition(int index)
{
    // Index 3 gives x = 3.5, which floors to voxel 3. This holds at voxel size 1; at size 2,
    // indices 2 and 3 would share voxel 1.
    return CollisionVoxelVector{float(index) + 0.5f, 0.5f, 0.5f};
}
} // namespace

TEST(CollisionVoxelCache, VoxelsAreFourTimesTallerAlongYAndFloorDownwards)
{
    struct Row
    {
        CollisionVoxelVector position;
        float voxelSize;
        CollisionVoxel expected;
    };
    // The expected voxel is the coordinate over the cell size, floored. At voxel size 2 the cells
    // are 2 x 8 x 2, so {5, 8, -3} gives 2.5, 1 and -1.5, hence 2, 1 and -2. Truncation would
    // merge the cells on both sides of zero. In the last row -2^31 is still a valid int32, while
    // 2^31 is one past the largest and gives INT32_MIN like the other values that do not fit.
    const Row rows[] = {
        {{0.1f, 0.0f, 0.1f}, 1.0f, {0, 0, 0}},
        {{0.2f, 3.9f, 0.2f}, 1.0f, {0, 0, 0}}, // y cells are 4 units tall
        {{0.1f, 4.0f, 0.1f}, 1.0f, {0, 1, 0}},
        {{-0.5f, -0.5f, -0.5f}, 1.0f, {-1, -1, -1}},
        {{5.0f, 8.0f, -3.0f}, 2.0f, {2, 1, -2}},
        {{3e10f, -3e10f, NAN}, 1.0f, {INT32_MIN, INT32_MIN, INT32_MIN}}, // out of range
        {{-2147483648.0f, 0.0f, 2147483648.0f}, 1.0f, {INT32_MIN, 0, INT32_MIN}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.position.x << " " << row.position.y << " " << row.position.z);
        const CollisionVoxel voxel = CollisionVoxelCache::ComputeVoxel(row.position, row.voxelSize);
        EXPECT_EQ(voxel.x, row.expected.x);
        EXPECT_EQ(voxel.y, row.expected.y);
        EXPECT_EQ(voxel.z, row.expected.z);
    }
}

TEST(CollisionVoxelCache, DirectionsFallIntoSixAxisClassesWithTiesToXThenY)
{
    struct Row
    {
        CollisionVoxelVector direction;
        int32_t expected;
    };
    // The class is twice the index of the axis with the largest magnitude, plus 1 unless that
    // component is positive. {0.1, -3, 1} picks y, index 1, with a negative sign: 2 * 1 + 1 = 3.
    const Row rows[] = {
        {{1.0f, 0.5f, 0.0f}, 0},
        {{1.0f, -0.5f, 0.0f}, 0},
        {{-1.0f, 0.0f, 0.0f}, 1},
        {{1.0f, 1.0f, 0.0f}, 0},  // tie: x
        {{0.0f, 0.0f, 0.0f}, 1},  // all zero: x, not positive
        {{0.0f, 2.0f, 2.0f}, 2},  // tie: y before z
        {{0.1f, -3.0f, 1.0f}, 3},
        {{0.0f, 0.5f, 0.7f}, 4},
        {{0.0f, 0.5f, -0.7f}, 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.direction.x << " " << row.direction.y << " " << row.direction.z);
        EXPECT_EQ(CollisionVoxelCache::ComputeDirectionClass(row.direction), row.expected);
    }
}

TEST(CollisionVoxelCache, KeyIsTheCityHashOfTheVoxelBytesXoredWithTheClass)
{
    const int32_t voxel[3] = {2, -1, 7};
    const uint64_t hash = CityHash64(voxel, sizeof(voxel));
    // Falls into the voxel above: y is -0.5 / 4 = -0.125, which floors to -1.
    const CollisionVoxelVector position = {2.5f, -0.5f, 7.0f};
    // -Z is class 5 and changes only the low bits of the hash; +X is class 0 and leaves it whole.
    EXPECT_EQ(CollisionVoxelCache::ComputeKey(position, CollisionVoxelVector{0, 0, -1}, 1.0f), hash ^ 5u);
    EXPECT_EQ(CollisionVoxelCache::ComputeKey(position, kPlusX, 1.0f), hash);
}

TEST(CollisionVoxelCache, LookupFindsWhatInsertStoredForTheSameVoxelAndClass)
{
    CollisionVoxelCache cache;
    EXPECT_FALSE(LookupCollisionEntry(cache, {0.1f, 0.0f, 0.1f}, kPlusX, 1.0f).found);

    const CollisionVoxelVector a = {1.5f, 2.5f, 3.5f};
    const CollisionVoxelVector b = {-1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(cache.Insert({0.1f, 0.0f, 0.1f}, {1.0f, 0.5f, 0.0f}, a, b, 11, -12, 1.0f));

    // Neither argument equals the inserted one, yet the key does: 3.9 / 4 still floors to 0, and x
    // outweighs y in both directions.
    const CollisionLookupResult same = LookupCollisionEntry(cache, {0.2f, 3.9f, 0.2f}, {1.0f, -0.5f, 0.0f}, 1.0f);
    ASSERT_TRUE(same.found);
    EXPECT_EQ(std::memcmp(&same.entry.m_HitPoint, &a, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(&same.entry.m_HitNormal, &b, sizeof(b)), 0);
    EXPECT_EQ(same.entry.m_ColliderInstanceID, 11);
    EXPECT_EQ(same.entry.m_RigidbodyInstanceID, -12);

    // y = 4.0 is the first value of the next cell up, so the key differs.
    const CollisionLookupResult otherVoxel = LookupCollisionEntry(cache, {0.1f, 4.0f, 0.1f}, kPlusX, 1.0f);
    EXPECT_FALSE(otherVoxel.found);
    EXPECT_EQ(otherVoxel.entry.m_ColliderInstanceID, -7); // outputs left alone
    // The same voxel seen from the opposite direction is class 1, a separate entry.
    EXPECT_FALSE(LookupCollisionEntry(cache, {0.1f, 0.0f, 0.1f}, {-1.0f, 0.0f, 0.0f}, 1.0f).found);
}

TEST(CollisionVoxelCache, InsertingTwiceKeepsOneEntryWithTheSecondValues)
{
    CollisionVoxelCache cache;
    InsertCollisionEntry(cache, {0.1f, 0.1f, 0.1f}, 1);
    // Still voxel (0, 0, 0), since 3.0 / 4 = 0.75, so this overwrites the first entry.
    InsertCollisionEntry(cache, {0.9f, 3.0f, 0.9f}, 2);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    const CollisionLookupResult found = LookupCollisionEntry(cache, {0.5f, 0.5f, 0.5f}, kPlusX, 1.0f);
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.entry.m_ColliderInstanceID, 2);
    EXPECT_EQ(found.entry.m_RigidbodyInstanceID, -2);
}

TEST(CollisionVoxelCache, The17thAndThe33rdDistinctInsertionsDoubleTheBuckets)
{
    CollisionVoxelCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    struct Row
    {
        int insertions;
        size_t buckets;
    };
    // The table doubles when an insertion finds it already half full: with 32 buckets the 16th
    // entry still fits and the 17th brings 64. The rows must ascend, because one cache is filled
    // further from row to row.
    const Row rows[] = {{16, 32}, {17, 64}, {32, 64}, {33, 128}, {64, 128}, {65, 256}};
    int inserted = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.insertions);
        for (; inserted < row.insertions; ++inserted)
            InsertCollisionEntry(cache, DistinctPosition(inserted), inserted);
        EXPECT_EQ(cache.GetEntryCount(), size_t(row.insertions));
        EXPECT_EQ(cache.GetBucketCount(), row.buckets);
    }
    // Every entry survived the rehashes.
    for (int i = 0; i < inserted; ++i)
    {
        const CollisionLookupResult found = LookupCollisionEntry(cache, DistinctPosition(i), kPlusX, 1.0f);
        ASSERT_TRUE(found.found) << i;
        EXPECT_EQ(found.entry.m_ColliderInstanceID, i);
    }
}

TEST(CollisionVoxelCache, UpdatingAKeyAtSixteenEntriesAlsoGrows)
{
    CollisionVoxelCache cache;
    for (int i = 0; i < 16; ++i)
        InsertCollisionEntry(cache, DistinctPosition(i), i);
    ASSERT_EQ(cache.GetBucketCount(), 32u);
    // Overwriting adds no entry, but the insertion still meets a half-full table (16 of 32) and
    // doubles it. Code that holds a bucket count across an update must allow for this.
    InsertCollisionEntry(cache, DistinctPosition(3), 100);
    EXPECT_EQ(cache.GetEntryCount(), 16u);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    EXPECT_EQ(LookupCollisionEntry(cache, DistinctPosition(3), kPlusX, 1.0f).entry.m_ColliderInstanceID, 100);
}

TEST(CollisionVoxelCache, TheOriginVoxelMovingAlongPlusXIsAnOrdinaryKey)
{
    // Its key equals the reserved deleted key, which this cache never uses for buckets.
    CollisionVoxelCache cache;
    const int32_t zeros[3] = {0, 0, 0};
    // Voxel (0, 0, 0) with class 0 XORs nothing in, so the key is the bare hash of twelve zero
    // bytes.
    ASSERT_EQ(CollisionVoxelCache::ComputeKey({0.5f, 0.5f, 0.5f}, kPlusX, 1.0f), CityHash64(zeros, sizeof(zeros)));
    InsertCollisionEntry(cache, {0.5f, 0.5f, 0.5f}, 9);
    InsertCollisionEntry(cache, {1.5f, 0.5f, 0.5f}, 10);
    EXPECT_EQ(LookupCollisionEntry(cache, {0.2f, 0.2f, 0.2f}, kPlusX, 1.0f).entry.m_ColliderInstanceID, 9);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
}


TEST(CollisionVoxelCache, ClearForgetsEveryEntryKeepsTheBucketsAndTheOriginKeyStaysOrdinary)
{
    CollisionVoxelCache cache;
    for (int i = 0; i < 40; ++i)
        InsertCollisionEntry(cache, DistinctPosition(i), i + 1);
    // The key that equals the reserved deleted key, and the one that equals the empty key's slot.
    InsertCollisionEntry(cache, {0.5f, 0.5f, 0.5f}, 77);
    // The last insertion hit the voxel of DistinctPosition(0) and replaced its value, so 40
    // entries sit in 128 buckets here.
    const size_t buckets = cache.GetBucketCount();
    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.GetBucketCount(), buckets);
    // Lookups in a cleared table must miss for keys that were stored before, not just report a
    // count of zero.
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(LookupCollisionEntry(cache, DistinctPosition(i), kPlusX, 1.0f).found) << i;
    EXPECT_FALSE(LookupCollisionEntry(cache, {0.5f, 0.5f, 0.5f}, kPlusX, 1.0f).found);

    // Filled again after a clear, the origin voxel is found like any other.
    InsertCollisionEntry(cache, {0.5f, 0.5f, 0.5f}, 9);
    InsertCollisionEntry(cache, DistinctPosition(3), 4);
    EXPECT_EQ(LookupCollisionEntry(cache, {0.2f, 0.2f, 0.2f}, kPlusX, 1.0f).entry.m_ColliderInstanceID, 9);
    EXPECT_EQ(LookupCollisionEntry(cache, DistinctPosition(3), kPlusX, 1.0f).entry.m_ColliderInstanceID, 4);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
}
