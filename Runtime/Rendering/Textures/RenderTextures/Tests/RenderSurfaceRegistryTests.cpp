/*
 * Checks a global table that maps the address of a render surface to the render texture owning it.
 * Tests register surfaces, look them up and erase them, while the bucket count and size show how
 * the table resizes. The table exists only between the create and destroy calls, so each test sets
 * up the state it needs first. The last test runs lookups on several threads against a single
 * writer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"

namespace
{
// Owners are only compared, never used: distinct addresses stand in for render textures.
RenderTexture* FakeOwner(int index)
{
    // Static storage gives the same address for an index on every call and from every thread. The
    // index must stay below 64.
    static char owners[64];
    return reinterpret_cast<RenderTexture*>(&owners[index]);
}

class RenderSurfaceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying first drops a table left by an earlier test, so each test starts empty with
        // 32 buckets.
        DestroyRenderSurfaceRegistry();
        CreateRenderSurfaceRegistry();
    }
    void TearDown() override { DestroyRenderSurfaceRegistry(); }

    // Sized once and never resized, because the elements' addresses are the keys.
    std::vector<RenderSurface> m_Surfaces = std::vector<RenderSurface>(400);
};
} // namespace

TEST_F(RenderSurfaceRegistryTest, FindsTheLastOwnerAndForgetsErasedSurfaces)
{
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 32u);
    RegisterRenderSurface(&m_Surfaces[0], FakeOwner(1));
    RegisterRenderSurface(&m_Surfaces[1], FakeOwner(2));
    // Registering a surface again replaces its owner and adds no entry, and the null surface is
    // ignored, which is why the size below is 2.
    RegisterRenderSurface(&m_Surfaces[0], FakeOwner(3));
    RegisterRenderSurface(nullptr, FakeOwner(4));
    EXPECT_EQ(FindRenderTextureForSurface(&m_Surfaces[0]), FakeOwner(3));
    EXPECT_EQ(FindRenderTextureForSurface(&m_Surfaces[1]), FakeOwner(2));
    EXPECT_EQ(FindRenderTextureForSurface(&m_Surfaces[2]), nullptr);
    EXPECT_EQ(FindRenderTextureForSurface(nullptr), nullptr);
    EXPECT_EQ(GetRenderSurfaceRegistrySize(), 2u);

    UnregisterRenderSurface(&m_Surfaces[0]);
    // Erasing a surface that was never registered, or null, must leave the other entries alone.
    UnregisterRenderSurface(&m_Surfaces[5]);
    UnregisterRenderSurface(nullptr);
    EXPECT_EQ(FindRenderTextureForSurface(&m_Surfaces[0]), nullptr);
    EXPECT_EQ(FindRenderTextureForSurface(&m_Surfaces[1]), FakeOwner(2));
}

TEST_F(RenderSurfaceRegistryTest, GrowsPastHalfAndShrinksBelowAFifthButNotUnder32Buckets)
{
    for (int index = 0; index < 16; ++index)
        RegisterRenderSurface(&m_Surfaces[index], FakeOwner(0));
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 32u);
    // 16 entries are exactly half of 32 and still fit; the 17th goes past half and doubles the
    // table.
    RegisterRenderSurface(&m_Surfaces[16], FakeOwner(0));
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 64u);
    for (int index = 17; index < 300; ++index)
        RegisterRenderSurface(&m_Surfaces[index], FakeOwner(0));
    // Doubling past half happens at entries 33, 65, 129 and 257, so 300 entries end at 1024
    // buckets.
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 1024u);

    // Erasing alone keeps the buckets; the next insertion shrinks while the live count stays
    // below a fifth of the halved size.
    for (int index = 0; index < 295; ++index)
        UnregisterRenderSurface(&m_Surfaces[index]);
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 1024u);
    // Five entries are left and this adds a sixth. Each halving is allowed down to 32, since a
    // fifth of 32 is 6.4.
    RegisterRenderSurface(&m_Surfaces[300], FakeOwner(1));
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 32u);
    EXPECT_EQ(GetRenderSurfaceRegistrySize(), 6u);
    for (int index = 295; index < 301; ++index)
        EXPECT_NE(FindRenderTextureForSurface(&m_Surfaces[index]), nullptr) << index;
}

// Doesn't use the fixture, whose SetUp would create a table.
TEST(RenderSurfaceRegistry, WithoutARegistryNothingIsFoundOrKept)
{
    DestroyRenderSurfaceRegistry();
    RenderSurface surface {};
    RegisterRenderSurface(&surface, FakeOwner(0));
    EXPECT_EQ(FindRenderTextureForSurface(&surface), nullptr);
    UnregisterRenderSurface(&surface);
    EXPECT_EQ(GetRenderSurfaceRegistryBucketCount(), 0u);
}

// Readers look up a fixed set of surfaces while a writer keeps registering and erasing others,
// growing and shrinking the table: a reader never sees a wrong owner or loses a fixed surface.
TEST(RenderSurfaceRegistryConcurrency, ReadersSeeStableEntriesWhileAWriterResizes)
{
    DestroyRenderSurfaceRegistry();
    CreateRenderSurfaceRegistry();
    std::vector<RenderSurface> stable(8);
    std::vector<RenderSurface> churn(200);
    // Owners 0 to 7 differ from the writer's 40, so a reader that gets another surface's owner
    // counts it as wrong.
    for (size_t index = 0; index < stable.size(); ++index)
        RegisterRenderSurface(&stable[index], FakeOwner(int(index)));

    std::atomic<bool> stop {false};
    std::atomic<int> wrong {0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader)
        readers.emplace_back([&]() {
            // Relaxed order is enough because the flag passes no other data; the joins below order
            // the final checks.
            while (!stop.load(std::memory_order_relaxed))
                for (size_t index = 0; index < stable.size(); ++index)
                    if (FindRenderTextureForSurface(&stable[index]) != FakeOwner(int(index)))
                        wrong.fetch_add(1);
        });
    for (int round = 0; round < 50; ++round)
    {
        // Each round peaks at 208 entries, which takes 512 buckets. The first insertion of the
        // next round finds few live entries and shrinks the table, so it keeps resizing under the
        // readers.
        for (RenderSurface& surface : churn)
            RegisterRenderSurface(&surface, FakeOwner(40));
        for (RenderSurface& surface : churn)
            UnregisterRenderSurface(&surface);
    }
    // Must be set before the joins, or the readers would never leave their loops. The table is
    // destroyed only after they have ended.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(GetRenderSurfaceRegistrySize(), stable.size());
    DestroyRenderSurfaceRegistry();
}
