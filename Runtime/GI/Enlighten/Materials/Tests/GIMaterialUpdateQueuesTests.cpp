/*
 * Checks which systems the material queue holds after renderer and terrain requests, and the chunk
 * arithmetic on its own. A fixture builds a small mapping of six systems whose hashes are plain
 * numbers, so an expected queue reads as a sorted list of those numbers. The terrain tests use a
 * fresh fixture or clear the queues between checks, because entries would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/GI/Enlighten/Materials/GIMaterialUpdateQueues.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

namespace
{
constexpr int32_t kMeshRenderer = 100;
constexpr int32_t kTerrain = 200;
constexpr int32_t kLonelyTerrain = 300;

Hash128 QueueTestSystemHash(uint64_t n)
{
    Hash128 hash;
    hash.hashData.u64[0] = n;
    // The second word is the same for all hashes, so order and identity rest on the first word
    // alone.
    hash.hashData.u64[1] = 7;
    return hash;
}

// System 0 holds one mesh renderer; systems 1 to 4 are the 2 x 2 chunks of a terrain, row by row;
// system 5 holds a terrain that is not cut into chunks. The system hashes are given out of order
// so that the queues' order shows.
struct QueueMappingFixture
{
    QueueMappingFixture()
    {
        const uint64_t hashes[6] = {50, 40, 30, 20, 10, 60};
        for (int32_t s = 0; s < 6; ++s)
        {
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(s);
            system.rendererSize = 1;
            system.inputSystemHash = QueueTestSystemHash(hashes[s]);
            // Kept apart from the input hash, 1050 against 50 for system 0, so that queueing by
            // the wrong one would show in the expected lists.
            system.radiositySystemHash = QueueTestSystemHash(hashes[s] + 1000);
            m_Mapping.m_Systems.push_back(system);
            EnlightenRendererInformation renderer;
            // Systems 1 to 4 share the terrain's instance ID, one renderer entry per chunk.
            renderer.renderer = s == 0 ? kMeshRenderer : s == 5 ? kLonelyTerrain : kTerrain;
            renderer.systemId = s;
            m_Mapping.m_Renderers.push_back(renderer);
        }
        // First system 1, then 2 columns and 2 rows, which covers systems 1 to 4.
        m_Mapping.m_TerrainChunks.push_back({1, 2, 2});
        // Comes after the renderers are added, as the lookup is built from them.
        m_Mapping.RebuildRendererLookup();
    }

    // Reduces the queue to the first word of its GUIDs, in queue order; this matches the number
    // given to QueueTestSystemHash.
    std::vector<uint64_t> Queued(const SortedGuidVector& queue) const
    {
        std::vector<uint64_t> words;
        for (const Geo::GeoGuid& guid : queue.Guids())
            words.push_back(guid.m_First);
        return words;
    }

    EnlightenSceneMapping m_Mapping;
    GIMaterialUpdateQueues m_Queues;
};
} // namespace

TEST(GIMaterialUpdateQueues, ARendererQueuesItsSystemOnceAndOneWithoutASystemNothing)
{
    QueueMappingFixture fixture;
    EXPECT_TRUE(fixture.m_Queues.UpdateGIMaterialsForRenderer(fixture.m_Mapping, kMeshRenderer));
    EXPECT_TRUE(fixture.m_Queues.UpdateGIMaterialsForRenderer(fixture.m_Mapping, kMeshRenderer));
    // 999 is an instance ID that no renderer of the fixture has.
    EXPECT_FALSE(fixture.m_Queues.UpdateGIMaterialsForRenderer(fixture.m_Mapping, 999));
    EXPECT_EQ(fixture.Queued(fixture.m_Queues.PendingMaterialUpdates()), std::vector<uint64_t>({50}));
    EXPECT_TRUE(fixture.m_Queues.PendingAlbedoUpdates().Guids().empty());
}

TEST(GIMaterialUpdateQueues, ATerrainRectangleQueuesTheChunksItTouches)
{
    // A chunk is 0.5 wide here. In the column border case x runs from 0.4 to 0.6, or 0.8 to 1.2 in
    // chunk units, giving columns [0, 2); y from 0.1 to 0.2 gives row [0, 1). That selects systems
    // 1 and 2, hashes 40 and 30, listed sorted as 30, 40.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Chunks by index: 0 (hash 40) and 1 (30) in the first row, 2 (20) and 3 (10) in the second.
    const struct
    {
        float x, y, width, height;
        std::vector<uint64_t> queued;
        const char* what;
    } cases[] = {
        {0, 0, 1, 1, {10, 20, 30, 40}, "the whole terrain"},
        {0.5f, 0, 0, 1, {}, "zero width on the chunk border"},
        {0.25f, 0, 0, 1, {20, 40}, "zero width inside the first column"},
        {0.6f, 0.6f, 0.1f, 0.1f, {10}, "inside the last chunk"},
        {0.4f, 0.1f, 0.2f, 0.1f, {30, 40}, "across the column border of the first row"},
        {-5, -5, 20, 20, {10, 20, 30, 40}, "larger than the terrain"},
        {2, 0, 1, 1, {}, "off the terrain"},
        {nan, 0, 1, 1, {}, "x not a number"},
        {0, 0, nan, 1, {}, "width not a number"},
    };
    for (const auto& row : cases)
    {
        QueueMappingFixture fixture;
        // True is expected even for the rows that queue nothing, since the terrain itself was
        // found.
        EXPECT_TRUE(fixture.m_Queues.UpdateGIMaterialsForTerrain(fixture.m_Mapping, kTerrain, row.x, row.y, row.width, row.height))
            << row.what;
        EXPECT_EQ(fixture.Queued(fixture.m_Queues.PendingMaterialUpdates()), row.queued) << row.what;
    }
}

TEST(GIMaterialUpdateQueues, ATerrainWithoutChunksIsTakenAsARendererAndChunksOutsideTheSystemsAreSkipped)
{
    QueueMappingFixture fixture;
    // The rectangle has no size, yet the system is queued: the renderer path ignores the
    // rectangle.
    EXPECT_TRUE(fixture.m_Queues.UpdateGIMaterialsForTerrain(fixture.m_Mapping, kLonelyTerrain, 0.5f, 0.5f, 0, 0));
    EXPECT_FALSE(fixture.m_Queues.UpdateGIMaterialsForTerrain(fixture.m_Mapping, 999, 0, 0, 1, 1));
    EXPECT_EQ(fixture.Queued(fixture.m_Queues.PendingMaterialUpdates()), std::vector<uint64_t>({60}));

    // A chunk block that claims more chunks than there are systems after it.
    fixture.m_Queues.Clear();
    // Nine chunks from system 1 would reach system 9, but the mapping ends at system 5. Systems 6
    // to 9 are skipped, and system 5, hash 60, now falls inside the block and is queued as well.
    fixture.m_Mapping.m_TerrainChunks[0] = {1, 3, 3};
    EXPECT_TRUE(fixture.m_Queues.UpdateGIMaterialsForTerrain(fixture.m_Mapping, kTerrain, 0, 0, 1, 1));
    EXPECT_EQ(fixture.Queued(fixture.m_Queues.PendingMaterialUpdates()), std::vector<uint64_t>({10, 20, 30, 40, 60}));
}

TEST(GIMaterialUpdateQueues, TheChunkSpanOfARectangleEdge)
{
    // The row starting at 0.75 ends at 1.25, which is 5 in chunk units and is cut to 4. The last
    // two rows have no chunks to divide by and keep the default empty span.
    const struct
    {
        float start, extent;
        int32_t chunks, first, end;
    } cases[] = {
        {0, 1, 4, 0, 4}, {0.25f, 0, 4, 1, 1}, {0.3f, 0, 4, 1, 2}, {0.75f, 0.5f, 4, 3, 4},
        {0.5f, -0.25f, 4, 2, 2}, {0, 1, 0, 0, 0}, {0, 1, -3, 0, 0},
    };
    for (const auto& row : cases)
    {
        const GITerrainChunkSpan span = GetGITerrainChunkSpan(row.start, row.extent, row.chunks);
        EXPECT_EQ(span.first, row.first) << row.start << " + " << row.extent << " of " << row.chunks;
        EXPECT_EQ(span.end, row.end) << row.start << " + " << row.extent << " of " << row.chunks;
    }
}
