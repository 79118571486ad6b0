#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"

namespace
{
TEST(InstanceIDMapHash, JenkinsHashOfKnownKeys)
{
    // Values computed apart from this code from the six steps; a changed step moves every bucket.
    struct Case
    {
        uint32_t key;
        uint32_t hash;
    };
    const Case cases[] = {{0u, 0x6b4ed927u}, {1u, 0xb48681b6u}, {0xfffffff4u, 0x8a5e3b9bu}, {0xffffffffu, 0xfe64c182u},
        {100000u, 0xa76fdf40u}};
    for (const Case& c : cases)
        EXPECT_EQ(JenkinsHash32(c.key), c.hash) << c.key;
}

/// Distinct fake object addresses; the map never dereferences its values.
Object* FakeObject(int32_t key)
{
    return reinterpret_cast<Object*>(uintptr_t(uint32_t(key)) * 16 + 16);
}

/// Keys from `start` downwards in steps of -2, as run-time IDs are.
void InsertRuntimeIDs(InstanceIDMap& map, int32_t start, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        map.Insert(start - int32_t(2 * i), FakeObject(start - int32_t(2 * i)));
}

TEST(InstanceIDMap, FindInsertAndErase)
{
    InstanceIDMap map(kMemSTL, 32, false);
    EXPECT_EQ(map.Find(-12), nullptr);
    EXPECT_TRUE(map.Insert(-12, FakeObject(-12)));
    EXPECT_FALSE(map.Insert(-12, FakeObject(-14))) << "an existing key keeps its object";
    EXPECT_EQ(map.FindValue(-12), FakeObject(-12));
    EXPECT_TRUE(map.Insert(7, nullptr));
    ASSERT_NE(map.Find(7), nullptr) << "an entry with a null object is still an entry";
    EXPECT_EQ(map.FindValue(7), nullptr);

    map.Erase(map.Find(-12));
    EXPECT_EQ(map.Find(-12), nullptr);
    EXPECT_EQ(map.GetElementCount(), 2u) << "a deleted marker still counts as an element";
    EXPECT_EQ(map.GetDeletedCount(), 1u);
    EXPECT_EQ(map.GetLiveCount(), 1u);
}

TEST(InstanceIDMap, ProbesMoveOneBucketFurtherEachTime)
{
    // Four keys with one home bucket in 32 buckets sit at h, h + 1, h + 3 and h + 6.
    InstanceIDMap map(kMemSTL, 32, false);
    std::vector<int32_t> keys;
    const uint32_t home = JenkinsHash32(1000) & 31;
    for (int32_t key = 1000; keys.size() < 4; ++key)
    {
        if ((JenkinsHash32(uint32_t(key)) & 31) == home)
            keys.push_back(key);
    }
    for (int32_t key : keys)
        map.Insert(key, FakeObject(key));
    const uint32_t offsets[] = {0, 1, 3, 6};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(map.GetBucketIndex(map.Find(keys[i])), (home + offsets[i]) & 31) << i;

    // Erasing the second leaves a deleted marker that the probe steps over, and the next key of
    // the same home bucket takes that marker's place.
    map.Erase(map.Find(keys[1]));
    EXPECT_NE(map.Find(keys[3]), nullptr);
    int32_t fifth = keys.back() + 1;
    while ((JenkinsHash32(uint32_t(fifth)) & 31) != home)
        ++fifth;
    map.Insert(fifth, FakeObject(fifth));
    EXPECT_EQ(map.GetBucketIndex(map.Find(fifth)), (home + 1) & 31);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.GetElementCount(), 4u);
}

TEST(InstanceIDMap, FullyErasedMapFindsNothing)
{
    InstanceIDMap map(kMemSTL, 64, false);
    InsertRuntimeIDs(map, -12, 20);
    for (uint32_t i = 0; i < 20; ++i)
        map.EraseKey(-12 - int32_t(2 * i));
    EXPECT_EQ(map.GetLiveCount(), 0u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(map.Find(-12 - int32_t(2 * i)), nullptr);
    EXPECT_EQ(map.GetBucketCount(), 64u) << "erasing never rebuilds";
}

TEST(InstanceIDMap, GrowsOnlyPastHalfTheBuckets)
{
    InstanceIDMap map(kMemSTL, kInitialInstanceIDMapBucketCount, true);
    EXPECT_EQ(map.GetGrowThreshold(), 65536u);
    EXPECT_EQ(map.GetShrinkThreshold(), 26214u);
    InsertRuntimeIDs(map, -12, 65535);
    map.Insert(1, FakeObject(1));
    EXPECT_EQ(map.GetBucketCount(), 131072u) << "the 65536th entry fits without a rebuild";
    EXPECT_EQ(map.GetRetiredArrayCount(), 0u);
    map.Insert(2, FakeObject(2));
    EXPECT_EQ(map.GetBucketCount(), 262144u);
    EXPECT_EQ(map.GetRetiredArrayCount(), 1u) << "a map with lock-free readers keeps the old array";
    EXPECT_EQ(map.GetLiveCount(), 65537u);
    EXPECT_EQ(map.FindValue(-12), FakeObject(-12));
    EXPECT_EQ(map.FindValue(2), FakeObject(2));
    map.ReclaimRetiredBuckets();
    EXPECT_EQ(map.GetRetiredArrayCount(), 0u);
}

TEST(InstanceIDMap, DeletedMarkersCountTowardsGrowthButAreDroppedByTheRebuild)
{
    // 64 buckets hold 32 elements, 15 of them deleted (17 live is not below a fifth, so no
    // shrinking): the next insertion rebuilds because markers count, but at the same size,
    // because only the live entries decide the new size.
    InstanceIDMap map(kMemSTL, 64, true);
    InsertRuntimeIDs(map, -12, 32);
    for (uint32_t i = 0; i < 15; ++i)
        map.EraseKey(-12 - int32_t(2 * i));
    EXPECT_EQ(map.GetElementCount(), 32u);
    map.Insert(5, FakeObject(5));
    EXPECT_EQ(map.GetBucketCount(), 64u);
    EXPECT_EQ(map.GetRetiredArrayCount(), 1u) << "it was rebuilt";
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.GetElementCount(), 18u);
    for (uint32_t i = 15; i < 32; ++i)
        EXPECT_EQ(map.FindValue(-12 - int32_t(2 * i)), FakeObject(-12 - int32_t(2 * i)));
}

TEST(InstanceIDMap, ShrinksAfterErasureAtTheNextInsertion)
{
    struct Case
    {
        uint32_t buckets;
        uint32_t inserted;
        uint32_t erased;
        uint32_t bucketsAfterNextInsert;
    };
    const Case cases[] = {
        // 10 live in 1024: halved while above 32 and below a fifth (1024 -> 512 -> ... -> 32).
        {1024, 300, 290, 32},
        // 60 live: 512 (60 < 102), 256 (60 >= 51 stops).
        {1024, 300, 240, 256},
        // 204 live is not below a fifth of 1024 (204): no shrink.
        {1024, 300, 96, 1024},
        // 203 live is: 512, and 203 >= 102 stops there.
        {1024, 300, 97, 512},
        // Never below 32.
        {32, 10, 10, 32},
        // Without erasure a sparse map keeps its size.
        {4096, 5, 0, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.buckets << " buckets, " << c.inserted << " in, " << c.erased << " out");
        InstanceIDMap map(kMemSTL, c.buckets, false);
        InsertRuntimeIDs(map, -12, c.inserted);
        for (uint32_t i = 0; i < c.erased; ++i)
            ASSERT_TRUE(map.EraseKey(-12 - int32_t(2 * i)));
        EXPECT_EQ(map.GetBucketCount(), c.buckets) << "erasing never rebuilds";
        map.Insert(1, FakeObject(1));
        EXPECT_EQ(map.GetBucketCount(), c.bucketsAfterNextInsert);
        EXPECT_EQ(map.GetLiveCount(), c.inserted - c.erased + 1);
        for (uint32_t i = c.erased; i < c.inserted; ++i)
            EXPECT_EQ(map.FindValue(-12 - int32_t(2 * i)), FakeObject(-12 - int32_t(2 * i)));
        // The flag is cleared whether or not it shrank: a second insertion does not shrink again.
        const uint32_t buckets = map.GetBucketCount();
        map.Insert(3, FakeObject(3));
        EXPECT_EQ(map.GetBucketCount(), buckets);
    }
}

// Reserving for a batch ends at the bucket count the batch's insertions alone would reach, after
// one rebuild at most, and the batch then rebuilds nothing.
TEST(InstanceIDMap, ReserveGrowsOnceToWhereTheBatchWouldGrowIt)
{
    struct Case
    {
        uint32_t buckets;
        uint32_t inserted;
        uint32_t erased;
        uint32_t batch;
        uint32_t bucketsAfterReserve;
    };
    const Case cases[] = {
        // 16 more fit into 32 buckets; the 17th needs 64.
        {32, 0, 0, 16, 32},
        {32, 0, 0, 17, 64},
        // 100010 entries need 262144 buckets, past two doublings.
        {32, 10, 0, 100000, 262144},
        // A sparse map after erasure shrinks only to what the batch needs: 10 live + 100.
        {1024, 300, 290, 100, 256},
        // Already big enough: nothing changes.
        {1024, 300, 0, 10, 1024},
        // Deleted markers would make the batch rebuild: the rebuild happens now, at the same size.
        {64, 32, 15, 1, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.buckets << " buckets, " << c.inserted << " in, " << c.erased << " out, "
                                        << c.batch << " to come");
        InstanceIDMap reserved(kMemSTL, c.buckets, true);
        InstanceIDMap plain(kMemSTL, c.buckets, false);
        for (InstanceIDMap* map : {&reserved, &plain})
        {
            InsertRuntimeIDs(*map, -12, c.inserted);
            for (uint32_t i = 0; i < c.erased; ++i)
                ASSERT_TRUE(map->EraseKey(-12 - int32_t(2 * i)));
        }
        reserved.Reserve(c.batch);
        EXPECT_EQ(reserved.GetBucketCount(), c.bucketsAfterReserve);
        const uint32_t rebuilds = reserved.GetRetiredArrayCount();
        EXPECT_LE(rebuilds, 1u);
        for (uint32_t i = 0; i < c.batch; ++i)
        {
            reserved.Insert(int32_t(2 * i + 2), FakeObject(int32_t(2 * i + 2)));
            plain.Insert(int32_t(2 * i + 2), FakeObject(int32_t(2 * i + 2)));
        }
        EXPECT_EQ(reserved.GetRetiredArrayCount(), rebuilds) << "the batch rebuilt the map";
        EXPECT_EQ(reserved.GetBucketCount(), plain.GetBucketCount());
        EXPECT_EQ(reserved.GetLiveCount(), plain.GetLiveCount());
        for (uint32_t i = c.erased; i < c.inserted; ++i)
            EXPECT_EQ(reserved.FindValue(-12 - int32_t(2 * i)), FakeObject(-12 - int32_t(2 * i)));
        for (uint32_t i = 0; i < c.batch; ++i)
            ASSERT_EQ(reserved.FindValue(int32_t(2 * i + 2)), FakeObject(int32_t(2 * i + 2))) << i;
    }
}

TEST(InstanceIDMap, IterationVisitsLiveEntriesInBucketOrder)
{
    InstanceIDMap map(kMemSTL, 32, false);
    InsertRuntimeIDs(map, -12, 10);
    map.EraseKey(-14);
    std::vector<uint32_t> indices;
    uint32_t visited = 0;
    map.ForEach([&](int32_t key, Object* object) {
        EXPECT_EQ(object, FakeObject(key));
        EXPECT_NE(key, -14);
        indices.push_back(map.GetBucketIndex(map.Find(key)));
        ++visited;
    });
    EXPECT_EQ(visited, 9u);
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
}

TEST(InstanceIDMap, RetiredArraysAreFreedWhenTheMainThreadNextChangesTheMap)
{
    InstanceIDMap map(kMemSTL, 32, true);
    // A loading thread grows the map: the replaced arrays wait, a reader may still hold them.
    std::thread loader([&] {
        for (int32_t key = 1; key <= 40; ++key)
            InsertInstanceIDLocked(map, key, FakeObject(key));
    });
    loader.join();
    EXPECT_EQ(map.GetBucketCount(), 128u);
    EXPECT_EQ(map.GetRetiredArrayCount(), 2u);
    // The main thread is outside any lock-free read while it changes the map itself.
    EraseInstanceIDLocked(map, map.Find(40));
    EXPECT_EQ(map.GetRetiredArrayCount(), 0u);
}

// A loading thread inserts under a lock, growing the map from 32 buckets through many rebuilds,
// while the main thread reads without the lock: every entry it finds must carry its own value,
// and nothing it reads may have been freed (ThreadSanitizer and AddressSanitizer watch this).
TEST(InstanceIDMapConcurrency, LockFreeReaderBesideAnInsertingThread)
{
    InstanceIDMap map(kMemSTL, 32, true);
    Mutex lock;
    constexpr int32_t kCount = 20000;
    std::atomic<int32_t> inserted{0};
    std::thread loader([&] {
        for (int32_t i = 1; i <= kCount; ++i)
        {
            MutexAutoLock hold(lock);
            InsertInstanceIDLocked(map, i, FakeObject(i));
            inserted.store(i, std::memory_order_release);
        }
    });
    int32_t mismatches = 0;
    int32_t missingPublished = 0;
    while (inserted.load(std::memory_order_acquire) < kCount)
    {
        const int32_t published = inserted.load(std::memory_order_acquire);
        for (int32_t key = 1; key <= published + 50 && key <= kCount; key += 7)
        {
            Object* value = map.FindValue(key);
            if (value != nullptr && value != FakeObject(key))
                ++mismatches;
            if (key <= published && value == nullptr)
                ++missingPublished;
        }
        // A safe point of the reader: it holds no array now.
        MutexAutoLock hold(lock);
        map.ReclaimRetiredBuckets();
    }
    loader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(missingPublished, 0) << "an entry inserted before the reader looked is found";
    EXPECT_EQ(map.GetLiveCount(), uint32_t(kCount));
}

// A loading thread reserves room for each batch before inserting it and erases most of the
// batch before, so its reserves both grow and shrink the map, while the main thread reads and
// prefetches without the lock: every published key that stays is found with its own value.
TEST(InstanceIDMapConcurrency, LockFreeReaderBesideReservedBatches)
{
    InstanceIDMap map(kMemSTL, 32, true);
    Mutex lock;
    constexpr int32_t kBatches = 200;
    constexpr int32_t kBatch = 400;
    // The last key of each batch stays; the others are erased when the next batch comes.
    std::atomic<int32_t> publishedBatches{0};
    std::thread loader([&] {
        for (int32_t batch = 0; batch < kBatches; ++batch)
        {
            MutexAutoLock hold(lock);
            const int32_t first = 1 + batch * kBatch;
            if (batch > 0)
            {
                for (int32_t key = first - kBatch; key < first - 1; ++key)
                    EraseInstanceIDLocked(map, map.Find(key));
            }
            ReserveInstanceIDsLocked(map, kBatch);
            for (int32_t key = first; key < first + kBatch; ++key)
                InsertInstanceIDLocked(map, key, FakeObject(key));
            publishedBatches.store(batch + 1, std::memory_order_release);
        }
    });
    int32_t mismatches = 0;
    int32_t missing = 0;
    while (publishedBatches.load(std::memory_order_acquire) < kBatches)
    {
        const int32_t published = publishedBatches.load(std::memory_order_acquire);
        for (int32_t batch = 0; batch < published; ++batch)
        {
            const int32_t staying = (batch + 1) * kBatch;
            map.Prefetch(staying + kBatch);
            Object* value = map.FindValue(staying);
            if (value == nullptr)
                ++missing;
            else if (value != FakeObject(staying))
                ++mismatches;
        }
        // A safe point of the reader: it holds no array now.
        MutexAutoLock hold(lock);
        map.ReclaimRetiredBuckets();
    }
    loader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(missing, 0) << "a key that stays is always found";
    EXPECT_EQ(map.GetLiveCount(), uint32_t(kBatches - 1 + kBatch));
}

// A key that stays registered is found by the lock-free reader through every rebuild that another
// thread's insertions and erasures cause: the count a rebuild resets may never look like an empty
// map to it. The churn keeps the map at its 32 buckets and rebuilds it with as many deleted
// markers as live entries, where two separately read counters could differ by exactly zero.
TEST(InstanceIDMapConcurrency, ARebuildNeverHidesAKeyThatStaysRegistered)
{
    InstanceIDMap map(kMemSTL, 32, true);
    Mutex lock;
    constexpr int32_t kStayingKey = 7;
    {
        MutexAutoLock hold(lock);
        InsertInstanceIDLocked(map, kStayingKey, FakeObject(kStayingKey));
        for (int32_t key = 1000; key < 1007; ++key)
            InsertInstanceIDLocked(map, key, FakeObject(key));
    }
    // The race detector needs no more than a few thousand rebuilds to watch the reads; the plain
    // build needs many for the interleaving that misses the key to come up.
#if defined(__SANITIZE_THREAD__)
    constexpr int kCycles = 40000;
#else
    constexpr int kCycles = 400000;
#endif
    std::atomic<bool> done{false};
    std::thread churn([&] {
        int32_t next = 100000;
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            MutexAutoLock hold(lock);
            const int32_t first = next;
            for (int i = 0; i < 8; ++i)
                InsertInstanceIDLocked(map, next++, FakeObject(1));
            for (int32_t key = first; key < next; ++key)
                EraseInstanceIDLocked(map, map.Find(key));
        }
        done.store(true, std::memory_order_release);
    });
    uint64_t lookups = 0;
    uint64_t misses = 0;
    while (!done.load(std::memory_order_acquire))
    {
        for (int i = 0; i < 4096; ++i)
        {
            ++lookups;
            if (map.FindValue(kStayingKey) != FakeObject(kStayingKey))
                ++misses;
        }
        // A safe point of the reader: it holds no array now.
        MutexAutoLock hold(lock);
        map.ReclaimRetiredBuckets();
    }
    churn.join();
    EXPECT_EQ(misses, 0u) << "of " << lookups << " lookups";
    EXPECT_EQ(map.FindValue(kStayingKey), FakeObject(kStayingKey));
    EXPECT_EQ(map.GetLiveCount(), 8u);
    EXPECT_EQ(map.GetBucketCount(), 32u);
}
} // namespace
