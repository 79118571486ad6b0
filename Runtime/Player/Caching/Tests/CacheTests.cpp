#include <gtest/gtest.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Caching/Cache.h"
#include "Runtime/Player/Caching/CacheStringLess.h"
#include "Runtime/Player/Caching/DefaultCacheFolder.h"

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
        const int32_t expectedIdentifier = Cache::PeekNextCacheIdentifier();
        Cache fresh;
        Cache labelled(kMemAssetReference);
        const Cache& cache = row.withLabel ? labelled : fresh;

        EXPECT_EQ(cache.GetReferenceCount(), 1);
        EXPECT_EQ(cache.GetMemoryLabel(), row.expectedLabel);
        EXPECT_EQ(cache.GetCacheIdentifier(), expectedIdentifier + (row.withLabel ? 1 : 0));
        EXPECT_TRUE(cache.GetPath().empty());
        EXPECT_TRUE(cache.GetName().empty());
        EXPECT_EQ(cache.GetPath().GetMemoryLabel(), kMemString);
        EXPECT_EQ(cache.GetName().GetMemoryLabel(), kMemString);
        EXPECT_TRUE(cache.GetCachedBundles().empty());
        EXPECT_TRUE(cache.GetPendingRemovals().empty());
        EXPECT_EQ(cache.GetMaximumAvailableDiskSpace(), 2147483647);
        EXPECT_EQ(cache.GetBytesUsed(), 0);
        EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
        EXPECT_FALSE(cache.IsReady());
        EXPECT_FALSE(cache.IsReadOnly());
    }
}

TEST(CacheRecord, RecordsMadeOneAfterAnotherHaveConsecutiveIdentifiersThatAreNeverReused)
{
    int32_t first = 0;
    {
        Cache cache;
        first = cache.GetCacheIdentifier();
    }
    Cache* made = Cache::Create(kMemDefault);
    ASSERT_NE(made, nullptr);
    Cache second(kMemDefault);

    EXPECT_EQ(made->GetCacheIdentifier(), first + 1);
    EXPECT_EQ(second.GetCacheIdentifier(), first + 2);
    EXPECT_EQ(Cache::PeekNextCacheIdentifier(), first + 3);
    made->Release();
}

TEST(CacheRecord, AMadeRecordLivesUntilItsLastReferenceIsReleased)
{
    Cache* cache = Cache::Create();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetMemoryLabel(), kCacheDefaultLabel);
    cache->Retain();
    EXPECT_EQ(cache->GetReferenceCount(), 2);
    cache->Release();
    EXPECT_EQ(cache->GetReferenceCount(), 1);
    // The last release frees the block under its label; the sanitizer run would see a leak or a
    // wrong free.
    cache->Release();
}

TEST(CacheStringOrder, BytesCompareUnsignedAndAnEqualPrefixPutsTheShorterFirst)
{
    struct Row
    {
        core::string first;
        core::string second;
        bool less;
    };
    const Row rows[] = {
        {core::string("abc"), core::string("abd"), true},
        {core::string("ab"), core::string("abc"), true},
        {core::string("abc"), core::string("ab"), false},
        {core::string("abc"), core::string("abc"), false},
        {core::string(""), core::string("a"), true},
        {core::string(""), core::string(""), false},
        // A signed comparison would put the high byte first.
        {core::string("a\x7f"), core::string("a\x80"), true},
        {core::string("a\x80"), core::string("a\x7f"), false},
        // Upper case orders before lower case: no case folding.
        {core::string("Zebra"), core::string("apple"), true},
        // Bytes after an embedded zero still count.
        {core::string("a\0b", 3), core::string("a\0c", 3), true},
        {core::string("a\0", 2), core::string("a", 1), false},
    };
    const CacheStringLess less;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.first.c_str(), row.first.size()) + " < " + std::string(row.second.c_str(), row.second.size()));
        EXPECT_EQ(less(row.first, row.second), row.less);
    }
}

namespace
{
core::string CacheTestUserCacheFolder()
{
    return core::string("/home/player/.cache/quelt3d");
}
} // namespace

TEST(CacheDefaultFolder, IsThePerUserCacheFolderWrittenIntoTheGivenString)
{
    ApplicationServices services;
    services.m_GetUserCacheFolder = &CacheTestUserCacheFolder;
    const ApplicationServices* previous = &GetApplicationServices();
    SetApplicationServices(&services);

    core::string folder("left over");
    core::string& result = GetDefaultCacheFolder(folder);
    SetApplicationServices(previous);

    EXPECT_EQ(&result, &folder);
    EXPECT_EQ(folder, "/home/player/.cache/quelt3d");
}
