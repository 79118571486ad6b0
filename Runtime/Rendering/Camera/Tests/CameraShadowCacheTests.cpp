// A camera's shadow cache: the first record of a light is kept, look-ups find it, and clearing
// returns every cached shadow map to the temporary pool and the cache's memory to "Shadow".
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"

namespace
{
using CameraShadowCacheTest = RenderTextureTest;

CachedShadowMap ShadowRecord(RenderTexture* map, float marker, int32_t cascades)
{
    CachedShadowMap record;
    record.m_ShadowMap = map;
    record.m_WorldToShadow[0].Get(0, 3) = marker;
    record.m_SplitDistances[4] = marker;
    record.m_CascadeCount = cascades;
    return record;
}
} // namespace

TEST_F(CameraShadowCacheTest, TheFirstRecordOfALightIsKeptAndASecondInsertAnswersIt)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* first = pool.GetTempBuffer(Desc(64, 64));
    RenderTexture* second = pool.GetTempBuffer(Desc(64, 64));
    CameraShadowCache cache;
    EXPECT_EQ(cache.Insert(ShadowRecord(first, 1.0f, 2), 42), nullptr);
    const CachedShadowMap* kept = cache.Insert(ShadowRecord(second, 2.0f, 4), 42);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_ShadowMap, first);
    EXPECT_EQ(kept->m_WorldToShadow[0].Get(0, 3), 1.0f);
    EXPECT_EQ(kept->m_CascadeCount, 2);
    EXPECT_EQ(cache.Find(42), kept);
    EXPECT_EQ(cache.Find(7), nullptr);
    // Another light, a negative instance ID among them, gets a record of its own.
    EXPECT_EQ(cache.Insert(ShadowRecord(nullptr, 3.0f, 1), -5), nullptr);
    ASSERT_NE(cache.Find(-5), nullptr);
    EXPECT_EQ(cache.Find(-5)->m_SplitDistances[4], 3.0f);
    // The refused record's map is still the caller's.
    pool.ReleaseTempBuffer(second);
    cache.Clear();
}

TEST_F(CameraShadowCacheTest, ClearingReleasesEveryCachedMapToThePoolAndEmptiesTheCache)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    const int64_t shadowBytes = GetMemoryLabelLiveBytes(kMemShadow);
    CameraShadowCache cache;
    for (int32_t light = 0; light < 3; ++light)
        ASSERT_EQ(cache.Insert(ShadowRecord(pool.GetTempBuffer(Desc(32 << light, 32)), 0.0f, 1), light * 10), nullptr);
    // A record without a map releases nothing.
    ASSERT_EQ(cache.Insert(ShadowRecord(nullptr, 0.0f, 1), 99), nullptr);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemShadow), shadowBytes);
    ASSERT_EQ(pool.GetUsedCount(), 3u);
    const size_t freeBefore = pool.GetFreeCount();

    cache.Clear();
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(), freeBefore + 3);
    EXPECT_TRUE(cache.IsEmpty());
    for (int32_t light : {0, 10, 20, 99})
        EXPECT_EQ(cache.Find(light), nullptr) << light;
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShadow), shadowBytes);

    // A cache of records without maps clears to empty with nothing released.
    ASSERT_EQ(cache.Insert(ShadowRecord(nullptr, 0.0f, 1), 1), nullptr);
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(pool.GetFreeCount(), freeBefore + 3);
}
