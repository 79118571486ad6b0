// The keyword-set lookup cache: growth before it is half full, the all-ones key that marks empty
// buckets, none as an answer, and a reset.
#include <gtest/gtest.h>

#include <xxhash.h>

#include "Runtime/Rendering/Shaders/Programs/KeywordSetProgramCache.h"

namespace
{
// Fills the cache with made-up keys and pointers and watches its bucket count, size and answers.
// Insert and Find report success separately from the value, which lets a stored null be told apart
// from a key that was not found. Keys are spread over all four words, so that hashing or comparing
// only part of a set would show up.
ShaderKeywordBits CacheTestKey(uint64_t n)
{
    ShaderKeywordBits keywords;
    // The added 1 keeps this word nonzero for n = 0, so key 0 still has a bit set.
    keywords.words[n % 4] = n * 0x9E3779B97F4A7C15ull + 1;
    keywords.words[(n + 1) % 4] = n;
    return keywords;
}

ShaderProgram* CacheTestValue(uint64_t n)
{
    // Distinct non-null addresses, 16 apart (n = 2 gives 0x1020). They are only compared, never
    // dereferenced.
    return reinterpret_cast<ShaderProgram*>(uintptr_t(0x1000 + 16 * n));
}

TEST(KeywordSetProgramCache, TheHashIsXXH32OfTheThirtyTwoBytesWithTheShaderSeed)
{
    const ShaderKeywordBits keywords = CacheTestKey(7);
    EXPECT_EQ(HashShaderKeywordBits(keywords), XXH32(keywords.words, 32, 0x8F37154Bu));
}

TEST(KeywordSetProgramCache, GrowsByDoublingBeforeAnInsertionWouldPassHalf)
{
    KeywordSetProgramCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    for (uint64_t n = 0; n < 16; ++n)
        ASSERT_TRUE(cache.Insert(CacheTestKey(n), CacheTestValue(n)));
    EXPECT_EQ(cache.GetBucketCount(), 32u) << "16 of 32 is half full, not more";
    // The 17th entry would pass half of 32, so the table doubles first.
    ASSERT_TRUE(cache.Insert(CacheTestKey(16), CacheTestValue(16)));
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    for (uint64_t n = 17; n < 1000; ++n)
        ASSERT_TRUE(cache.Insert(CacheTestKey(n), CacheTestValue(n)));
    EXPECT_EQ(cache.GetSize(), 1000u);
    // 1000 entries are more than half of 1024, but fit within half of 2048.
    EXPECT_EQ(cache.GetBucketCount(), 2048u);
    for (uint64_t n = 0; n < 1000; ++n)
    {
        ShaderProgram* found = nullptr;
        ASSERT_TRUE(cache.Find(CacheTestKey(n), found)) << n;
        EXPECT_EQ(found, CacheTestValue(n)) << n;
    }
    ShaderProgram* found = nullptr;
    EXPECT_FALSE(cache.Find(CacheTestKey(1000), found));
}

TEST(KeywordSetProgramCache, NoneIsAnAnswerAndALaterInsertReplacesIt)
{
    KeywordSetProgramCache cache;
    const ShaderKeywordBits empty;
    // Starts non-null, so that the null seen after the successful Find must have been written by
    // it.
    ShaderProgram* found = CacheTestValue(1);
    EXPECT_FALSE(cache.Find(empty, found));
    ASSERT_TRUE(cache.Insert(empty, nullptr));
    ASSERT_TRUE(cache.Find(empty, found));
    EXPECT_EQ(found, nullptr);
    ASSERT_TRUE(cache.Insert(empty, CacheTestValue(2)));
    EXPECT_EQ(cache.GetSize(), 1u);
    ASSERT_TRUE(cache.Find(empty, found));
    EXPECT_EQ(found, CacheTestValue(2));
}

TEST(KeywordSetProgramCache, TheAllOnesSetIsNeverStored)
{
    KeywordSetProgramCache cache;
    ShaderKeywordBits all;
    for (uint64_t& word : all.words)
        word = ~uint64_t(0);
    // Stored, this key would make its bucket look empty, so Insert refuses it and reports false.
    EXPECT_FALSE(cache.Insert(all, CacheTestValue(3)));
    ShaderProgram* found = nullptr;
    EXPECT_FALSE(cache.Find(all, found));
    EXPECT_EQ(cache.GetSize(), 0u);
    // One bit less is an ordinary key.
    all.Disable(255);
    EXPECT_TRUE(cache.Insert(all, CacheTestValue(3)));
    EXPECT_TRUE(cache.Find(all, found));
}

TEST(KeywordSetProgramCache, ResetForgetsEverythingAndGoesBackToThirtyTwoBuckets)
{
    KeywordSetProgramCache cache;
    for (uint64_t n = 0; n < 100; ++n)
        cache.Insert(CacheTestKey(n), CacheTestValue(n));
    cache.Reset();
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetSize(), 0u);
    ShaderProgram* found = nullptr;
    EXPECT_FALSE(cache.Find(CacheTestKey(5), found));
    // The cache stays usable after a reset, and can be reset again.
    cache.Insert(CacheTestKey(5), CacheTestValue(5));
    cache.Reset();
    EXPECT_FALSE(cache.Find(CacheTestKey(5), found));
}
} // namespace
