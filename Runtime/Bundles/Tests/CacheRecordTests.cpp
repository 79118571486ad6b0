/*
 * Checks the in-memory side of a cache record that has no folder: its defaults, its handle, its
 * reference count and the space it reports as left. Handles come from a counter that all records
 * share, so the tests compare with a number read just before instead of fixed values, and no other
 * record may be made in between.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
TEST(CacheRecord, ANewRecordIsEmptyNotReadyAndHasTheDefaultLimitsUnderEitherConstructor)
{
    struct Row
    {
        const char* label;
        bool withLabel;
        MemLabelIdentifier expectedLabel;
    };
    const Row rows[] = {{"without a label", false, kCacheDefaultLabel}, {"with a label", true, kMemAssetReference}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        // Read before both records are made: fresh takes this number and labelled the next one,
        // hence the 1 added for the labelled row.
        const int32_t expectedHandle = Cache::PeekNextCacheIdentifier();
        Cache fresh;
        Cache labelled(kMemAssetReference);
        const Cache& cache = row.withLabel ? labelled : fresh;

        EXPECT_EQ(cache.GetReferenceCount(), 1);
        EXPECT_EQ(cache.GetMemoryLabel(), row.expectedLabel);
        EXPECT_EQ(cache.GetHandle(), expectedHandle + (row.withLabel ? 1 : 0));
        EXPECT_TRUE(cache.GetPath().empty());
        EXPECT_TRUE(cache.GetName().empty());
        std::vector<CacheIndexEntry> entries;
        cache.GetIndexEntries(entries);
        EXPECT_TRUE(entries.empty());
        EXPECT_FALSE(cache.HasVersionsInUse());
        EXPECT_EQ(cache.GetMaximumAvailableDiskSpace(), 2147483647);
        EXPECT_EQ(cache.GetOccupied(), 0);
        EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
        EXPECT_FALSE(cache.IsReady());
        EXPECT_FALSE(cache.IsReadOnly());
    }
}

TEST(CacheRecord, RecordsMadeOneAfterAnotherHaveConsecutiveHandlesThatAreNeverReused)
{
    int32_t first = 0;
    {
        Cache cache;
        first = cache.GetHandle();
    }
    // Starts with one reference, the caller's, so after the Retain below it takes two releases to
    // free it. The pointer must not be used after the second.
    Cache* made = Cache::Create(kMemDefault);
    ASSERT_NE(made, nullptr);
    Cache second(kMemDefault);
    EXPECT_EQ(made->GetHandle(), first + 1);
    EXPECT_EQ(second.GetHandle(), first + 2);
    EXPECT_EQ(Cache::PeekNextCacheIdentifier(), first + 3);
    made->Retain();
    EXPECT_EQ(made->GetReferenceCount(), 2);
    made->Release();
    EXPECT_EQ(made->GetReferenceCount(), 1);
    // The last release frees the block under its label; the sanitizer run would see a leak or a
    // wrong free.
    made->Release();
}

TEST(CacheRecord, TheSpaceLeftIsZeroOnceTheMaximumIsReached)
{
    Cache cache;
    cache.SetMaximumAvailableDiskSpace(100);
    EXPECT_EQ(cache.GetSpaceFreeBelowMaximum(), 100u);
    cache.SetMaximumAvailableDiskSpace(0);
    EXPECT_EQ(cache.GetSpaceFreeBelowMaximum(), 0u);
    // The result is unsigned, so a negative maximum carried over as it is would come out as a huge
    // amount of space; it must be 0.
    cache.SetMaximumAvailableDiskSpace(-5);
    EXPECT_EQ(cache.GetSpaceFreeBelowMaximum(), 0u);
}
} // namespace
