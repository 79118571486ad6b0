/*
 * Checks the tilemap renderer from cell to drawn vertex: how cells map to chunks, which chunks are
 * rebuilt, how tiles are batched into meshes, and what the render node and its draw do. A typical
 * case places tiles, sets a view, calls UpdateChunks and compares the chunk cache or
 * GetChunksRebuilt; others go on to queue a node and read what the test device recorded. Frame
 * numbers come from two sources, the argument of UpdateChunks and the time manager's count, and
 * changes made through setters are stamped with the latter. The device's records pile up, so tests
 * clear them just before the draw they check.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/2D/Tilemaps/Rendering/Tests/TilemapRendererTestSupport.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kQuadIndices = 6;

// Adds one texture, one quad sprite and one tile asset to the base fixture, so a test can fill
// cells straight away. Sprite and tile are kept as instance IDs, the form that the tile helpers
// take.
class TilemapRendererChunks : public TilemapRendererTest
{
protected:
    void SetUp() override
    {
        TilemapRendererTest::SetUp();
        m_Texture = MakeTexture();
        m_Sprite = MakeQuadSprite(*m_Texture);
        m_TileAsset = MakeSpriteTile(m_Sprite);
    }

    /// The chunk coordinates of the node's chunks, in the node's order.
    std::vector<std::pair<int32_t, int32_t>> NodeChunkOrder(uint32_t node)
    {
        const auto* data = static_cast<const TilemapRenderNodeData*>(m_Queue.GetNode(node).m_CustomData);
        std::vector<std::pair<int32_t, int32_t>> order;
        // The node stores block pointers, so each is looked up in the cache to learn its
        // coordinates; a block the cache has since replaced finds no match and is left out. The
        // key holds x in its upper 32 bits and y in the lower, and the cast through uint32_t and
        // back keeps a negative y intact.
        for (int32_t i = 0; i < data->m_ChunkCount; ++i)
            for (const auto& [key, chunk] : m_Renderer->GetChunkCache())
                if (chunk.m_Data == data->m_Chunks[i])
                    order.emplace_back(int32_t(key >> 32), int32_t(uint32_t(key)));
        return order;
    }

    /// Advances the time manager's frame count to at least `frame`.
    void AdvanceFrameTo(int32_t frame)
    {
        // Only moves forwards: a frame already reached makes no update, so callers that need a new
        // frame pass the current count plus one.
        while (m_Time->GetFrameCount() < frame)
            m_Time->Update();
    }

    Texture2D* m_Texture = nullptr;
    int32_t m_Sprite = 0;
    int32_t m_TileAsset = 0;
};
} // namespace

TEST_F(TilemapRendererChunks, CellsAndRectanglesMapToTheChunksHoldingThem)
{
    struct Case
    {
        Vector3Int cell;
        Vector3Int chunk;
    };
    // The negative cells show that the division rounds down: with 32 cells a chunk, -33 gives -2
    // where truncation would give -1, and -32 still belongs to chunk -1.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}}, {{31, 31, 0}, {0, 0, 0}}, {{32, -1, 0}, {1, -1, 0}}, {{-1, -33, 0}, {-1, -2, 0}},
        {{-32, -32, 0}, {-1, -1, 0}}, {{-33, 64, 0}, {-2, 2, 0}},
        // At the ends of the cell range, where a float no longer tells neighbouring cells apart.
        {{2147483600, 2147483583, 0}, {67108862, 67108861, 0}}, {{INT_MAX, INT_MIN, 0}, {67108863, -67108864, 0}},
        {{-2147483583, 2147483584, 0}, {-67108862, 67108862, 0}}};
    for (const Case& c : cases)
    {
        const Vector3Int chunk = m_Renderer->CellToChunk(c.cell.x, c.cell.y);
        EXPECT_EQ(chunk.x, c.chunk.x) << c.cell.x << ", " << c.cell.y;
        EXPECT_EQ(chunk.y, c.chunk.y) << c.cell.x << ", " << c.cell.y;
    }
    // Both ends are inclusive cells: 63 / 32 and 40 / 32 are both 1, so the range is chunks 0 to 1
    // on each axis.
    const TilemapChunkRange range = m_Renderer->GetChunkRange(0, 0, 63, 40);
    EXPECT_EQ(range.minX, 0);
    EXPECT_EQ(range.minY, 0);
    EXPECT_EQ(range.maxX, 1);
    EXPECT_EQ(range.maxY, 1);
    EXPECT_EQ(range.GetCount(), 4);
    EXPECT_EQ(m_Renderer->GetChunkRange(40, 5, 4, 6).GetCount(), 0) << "a maximum below its minimum";
}

// Two tiles just below the last cell, seen by a view over the last 112 cells: the one chunk that
// holds them is built, with just their two quads.
TEST_F(TilemapRendererChunks, TilesNearTheLastCellAreBuiltInTheirOwnChunk)
{
    FillCells(2147483600, 0, 2, 1, m_TileAsset);
    // Shrinks the bounds to the two tiles, so only their chunk can be a candidate; the asserts
    // below confirm it before the view is set.
    m_Tilemap->CompressBounds();
    ASSERT_EQ(m_Tilemap->GetOrigin().x, 2147483600);
    ASSERT_EQ(m_Tilemap->GetSize().x, 2);
    // Floats just below 2^31 are 128 apart, so the minimum rounds to 2147483520, the maximum to
    // 2147483648, and the inset vanishes. The box thus spans chunks 67108860 to 67108863, and the
    // tilemap's bounds narrow that to the one chunk.
    ViewCells(2147483536.0f, 0.0f, 2147483647.0f, 0.0f);
    UpdateChunks(1);
    const TilemapChunkRange visible = m_Renderer->GetVisibleChunkRange();
    EXPECT_EQ(visible.minX, 67108862);
    EXPECT_EQ(visible.maxX, 67108862);
    EXPECT_EQ(visible.minY, 0);
    EXPECT_EQ(visible.maxY, 0);
    std::vector<std::pair<int32_t, int32_t>> cached;
    for (const auto& [key, chunk] : m_Renderer->GetChunkCache())
        cached.emplace_back(int32_t(key >> 32), int32_t(uint32_t(key)));
    EXPECT_EQ(cached, (std::vector<std::pair<int32_t, int32_t>>{{67108862, 0}}));
    EXPECT_EQ(MeshesOf(67108862, 0), (std::vector<ChunkMeshSize>{{2 * kQuadVertices, 2 * kQuadIndices}}));
}

TEST_F(TilemapRendererChunks, VisibleChunksAreEmittedInTheSortOrder)
{
    FillCells(0, 0, 64, 41, m_TileAsset);
    ViewCells(0.0f, 0.0f, 63.0f, 40.0f);
    using Order = std::vector<std::pair<int32_t, int32_t>>;
    struct Case
    {
        int32_t sortOrder;
        Order order;
    };
    // Left or right sets the direction within a row of chunks, bottom or top which row comes
    // first. The unknown value 7 gives the same order as bottom left.
    const Case cases[] = {
        {kTilemapSortBottomLeft, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {kTilemapSortBottomRight, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {kTilemapSortTopLeft, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
        {kTilemapSortTopRight, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {7, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sortOrder);
        m_Renderer->SetSortOrder(c.sortOrder);
        UpdateChunks(1);
        const TilemapChunkRange visible = m_Renderer->GetVisibleChunkRange();
        EXPECT_EQ(visible.GetCount(), 4);
        const uint32_t node = QueueNode();
        ASSERT_NE(node, kNoRenderNode);
        EXPECT_EQ(NodeChunkOrder(node), c.order);
        CleanQueue();
    }
}

TEST_F(TilemapRendererChunks, TilesOfARowAreWrittenRightToLeftForTheRightHandOrders)
{
    // Three tiles of one row, each a different colour, so that the mesh order shows in the colours.
    const ColorRGBAf colors[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    for (int32_t x = 0; x < 3; ++x)
    {
        m_Tilemap->SetTileAsset(Vector3Int(x, 0, 0), m_TileAsset);
        m_Tilemap->SetTileColor(Vector3Int(x, 0, 0), colors[x]);
    }
    // One tile in the row above gives the downward order a quad to write before row 0.
    m_Tilemap->SetTileAsset(Vector3Int(0, 1, 0), m_TileAsset);
    struct Case
    {
        int32_t sortOrder;
        float firstX;
    };
    // The first vertex block is the first tile emitted: x 0 for the left orders, x 2 for the right.
    for (const Case& c : {Case{kTilemapSortBottomLeft, 0.0f}, Case{kTilemapSortTopRight, 2.0f}, Case{kTilemapSortBottomRight, 2.0f}})
    {
        SCOPED_TRACE(c.sortOrder);
        m_Renderer->SetSortOrder(c.sortOrder);
        AdvanceFrameTo(m_Time->GetFrameCount() + 1);
        // Setting the order in force again would not move the change frame, so a different one
        // goes in between. That makes the chunk rebuild in the new frame for the first case too,
        // where bottom left is already set.
        m_Renderer->SetSortOrder(c.sortOrder == 0 ? 3 : 0);
        m_Renderer->SetSortOrder(c.sortOrder);
        UpdateChunks(m_Time->GetFrameCount());
        // MeshesOf also waits for the rebuild, which is why the mesh can be read straight from the
        // cache afterwards.
        ASSERT_EQ(MeshesOf(0, 0).size(), 1u);
        const TilemapChunkMesh& mesh = m_Renderer->GetChunkCache().at(TilemapChunkKey(0, 0)).m_Data->m_Meshes[0];
        const VertexData& vertices = mesh.m_Geometry->m_VertexData;
        const uint32_t stride = vertices.GetStream(0).stride;
        // Rows bottom to top for order 0 and 1, top to bottom for 3: the row y 0 starts the mesh
        // unless the order walks downwards.
        const bool downwards = c.sortOrder == kTilemapSortTopRight;
        // Walking downwards, the single tile at (0, 1) takes vertices 0 to 3, so row 0 starts at
        // vertex 4.
        const uint32_t firstOfRow0 = downwards ? kQuadVertices : 0;
        Vector3f first;
        // The position leads each vertex, and the first corner of a quad is on its left edge: cell
        // 2 gives x 2, not 3.
        std::memcpy(&first, vertices.GetDataPtr() + size_t(firstOfRow0) * stride, sizeof(first));
        // The quad's corners lie half a cell around the cell's centre.
        EXPECT_NEAR(first.x, c.firstX, 1e-4f);
    }
}

TEST_F(TilemapRendererChunks, OneQuadSpriteOverAFullChunkMakesTwoMeshesWithinTheIndexLimit)
{
    FillCells(0, 0, 32, 32, m_TileAsset);
    UpdateChunks(1);
    // The chunk has 32 x 32 = 1024 quads. 666 of them use 3996 indices and one more would need
    // 4002, so the remaining 358 go into a second mesh.
    const std::vector<ChunkMeshSize> expected = {{666 * kQuadVertices, 666 * kQuadIndices}, {358 * kQuadVertices, 358 * kQuadIndices}};
    EXPECT_EQ(MeshesOf(0, 0), expected);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 1);
}

TEST_F(TilemapRendererChunks, TrimmingEvictsOnlyChunksPastTheirFrameAge)
{
    // 16 chunks drawn at frame 100 and 4 at frame 90.
    TilemapChunkCache& cache = m_Renderer->GetChunkCache();
    for (int32_t i = 0; i < 20; ++i)
    {
        TilemapChunk chunk = CreateTilemapChunk();
        chunk.m_LastUsedFrame = i < 16 ? 100 : 90;
        cache.emplace(TilemapChunkKey(i, 0), chunk);
    }
    m_Renderer->EvictChunks(105);
    EXPECT_EQ(cache.size(), 20u) << "90 + 16 is not below 105";
    // At 120 both ages have run out, as 90 + 16 and 100 + 16 are below it. Still only four chunks
    // go, the oldest, because eviction stops once the cache is down to its maximum of 16.
    m_Renderer->EvictChunks(120);
    ASSERT_EQ(cache.size(), 16u);
    for (const auto& [key, chunk] : cache)
        EXPECT_EQ(chunk.m_LastUsedFrame, 100);
    // The maximum is now exceeded by six, but 100 + 16 is not below 116, so no chunk is old enough
    // to go.
    m_Renderer->SetMaxChunkCount(10);
    m_Renderer->EvictChunks(116);
    EXPECT_EQ(cache.size(), 16u) << "chunks younger than the frame age stay above the maximum";
}

TEST_F(TilemapRendererChunks, TheSameSortOrderKeepsTheChangeFrameAndAnotherRebuildsEveryVisibleChunk)
{
    FillCells(0, 0, 64, 64, m_TileAsset);
    ViewCells(0.0f, 0.0f, 63.0f, 63.0f);
    UpdateChunks(0);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 4);
    AdvanceFrameTo(3);
    // Bottom left is the order this renderer started with, so the call sets nothing new.
    m_Renderer->SetSortOrder(kTilemapSortBottomLeft);
    EXPECT_EQ(m_Renderer->GetChangeFrame(), 0);
    UpdateChunks(3);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 0);
    m_Renderer->SetSortOrder(kTilemapSortTopRight);
    EXPECT_EQ(m_Renderer->GetChangeFrame(), 3);
    // The frame number is the same as in the update before. The chunks were last built at frame 0,
    // so the change at frame 3 still counts as newer than they are.
    UpdateChunks(3);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 4);
}

TEST_F(TilemapRendererChunks, ANewMaterialFingerprintRebuildsEveryVisibleChunk)
{
    Material* material = m_Material;
    FillCells(0, 0, 40, 40, m_TileAsset);
    ViewCells(0.0f, 0.0f, 39.0f, 39.0f);
    AdvanceFrameTo(2);
    UpdateChunks(2);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 4);
    UpdateChunks(3);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 0) << "the same fingerprint";
    // Any saved property counts, by name id.
    material->GetSavedProperties().m_Floats[7001] = 2.0f;
    // No call tells the renderer about the edit; the update itself compares the material's
    // fingerprint with the one it kept. The change frame becomes 4, the number passed here, not
    // the time manager's count.
    UpdateChunks(4);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 4);
    EXPECT_EQ(m_Renderer->GetChangeFrame(), 4);
    EXPECT_EQ(m_Renderer->GetMaterialFingerprint(), material->ComputeCRC());
}

TEST_F(TilemapRendererChunks, TilemapChangesMoveTheChangeFrameAsTheirValueSays)
{
    FillCells(0, 0, 2, 2, m_TileAsset);
    AdvanceFrameTo(5);
    const int32_t before = m_Renderer->GetChangeFrame();
    m_Renderer->OnTilemapChanged(kTilemapChangeCleared);
    EXPECT_EQ(m_Renderer->GetChangeFrame(), before) << "clearing every tile alone changes nothing";
    struct Case
    {
        int32_t change;
        bool movesChangeFrame;
    };
    for (const Case& c : {Case{0x10000, false}, Case{0x20, false}, Case{kTilemapChangeColor, true},
             Case{kTilemapChangeBounds, true}, Case{kTilemapChangeGrid, true}})
    {
        SCOPED_TRACE(c.change);
        // A new frame per case tells the two outcomes apart: a change frame that moves becomes the
        // current count, one that does not keeps an older value.
        AdvanceFrameTo(m_Time->GetFrameCount() + 1);
        const int32_t frame = m_Renderer->GetChangeFrame();
        m_Renderer->OnTilemapChanged(c.change);
        EXPECT_EQ(m_Renderer->GetChangeFrame(), c.movesChangeFrame ? m_Time->GetFrameCount() : frame);
    }
    // Through the tilemap itself: a colour change reaches the renderer as a message.
    AdvanceFrameTo(m_Time->GetFrameCount() + 1);
    m_Tilemap->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(m_Renderer->GetChangeFrame(), m_Time->GetFrameCount());
}

TEST_F(TilemapRendererChunks, AChunkAQueuedDrawHoldsIsRebuiltIntoANewBlockAndTheDrawUsesTheOldOne)
{
    FillCells(0, 0, 2, 1, m_TileAsset);
    UpdateChunks(1);
    // Only the address is kept, to compare blocks later; the reference that keeps the old block
    // alive belongs to the queued node.
    TilemapChunkData* old = m_Renderer->GetChunkCache().at(TilemapChunkKey(0, 0)).m_Data;
    ASSERT_NE(QueueNode(), kNoRenderNode);
    // A third tile after the node was queued: the chunk is built again, into a fresh block.
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), m_TileAsset);
    UpdateChunks(2);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 1);
    TilemapChunkData* rebuilt = m_Renderer->GetChunkCache().at(TilemapChunkKey(0, 0)).m_Data;
    EXPECT_NE(rebuilt, old);
    EXPECT_EQ(MeshesOf(0, 0), (std::vector<ChunkMeshSize>{{3 * kQuadVertices, 3 * kQuadIndices}}));
    // The device keeps what earlier draws released, so the list is emptied to leave just this
    // draw's chunk.
    m_Device.GetTransientBuffer().m_Released.clear();
    DrawQueued();
    const auto& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].m_VertexCount, 2 * kQuadVertices) << "the queued draw keeps the old meshes";
    EXPECT_EQ(released[0].m_IndexCount, 2 * kQuadIndices);
    CleanQueue();
}

TEST_F(TilemapRendererChunks, AnAnimationFrameOfNoSpriteDrawsNothingUntilTheFlagIsCleared)
{
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), m_TileAsset);
    // Flag 8 with animated sprite index -1.
    m_Tilemap->SetAnimatedSprite(Vector3Int(0, 0, 0), 0);
    ASSERT_EQ(m_Tilemap->GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagShowsAnimationFrame, kTileFlagShowsAnimationFrame);
    UpdateChunks(1);
    EXPECT_EQ(MeshesOf(0, 0), (std::vector<ChunkMeshSize>{{kQuadVertices, kQuadIndices}})) << "the neighbour still draws";
    // A refresh takes the tile's data again, which clears the flag.
    m_Tilemap->RefreshTile(Vector3Int(0, 0, 0));
    ASSERT_EQ(m_Tilemap->GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagShowsAnimationFrame, 0);
    UpdateChunks(2);
    EXPECT_EQ(MeshesOf(0, 0), (std::vector<ChunkMeshSize>{{2 * kQuadVertices, 2 * kQuadIndices}}));
}

TEST_F(TilemapRendererChunks, AChunkSizeOfZeroOrLessFromAScriptBuildsWithOne)
{
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), m_TileAsset);
    for (const Vector3Int& size : {Vector3Int(0, 0, 0), Vector3Int(-5, 0, -1)})
    {
        m_Renderer->SetChunkSize(size);
        EXPECT_EQ(m_Renderer->GetChunkSize().x, 1);
        EXPECT_EQ(m_Renderer->GetChunkSize().y, 1);
        EXPECT_EQ(m_Renderer->GetChunkSize().z, 1);
    }
    UpdateChunks(1);
    // The candidate chunks run from the tilemap's origin to origin + size inclusive: 3 x 2.
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 6);
    // Chunk (2, 0) was built, as the count of six shows, but covers no tile. MeshesOf gives an
    // empty list for that as well as for a chunk that is not cached.
    EXPECT_EQ(MeshesOf(2, 0), std::vector<ChunkMeshSize>());
    EXPECT_EQ(MeshesOf(0, 0), (std::vector<ChunkMeshSize>{{kQuadVertices, kQuadIndices}}));
    EXPECT_EQ(MeshesOf(1, 0), (std::vector<ChunkMeshSize>{{kQuadVertices, kQuadIndices}}));
    // A tile change finds its chunk with the size in force.
    m_Renderer->OnTileChanged(Vector3Int(1, 0, 0));
    // A build frame of -1 marks the chunk for rebuilding. With the chunk size at one, cell (1, 0)
    // is chunk (1, 0); at 32 it would be chunk (0, 0).
    EXPECT_EQ(m_Renderer->GetChunkCache().at(TilemapChunkKey(1, 0)).m_BuildFrame, -1);
}

TEST_F(TilemapRendererChunks, AnEmptyCullRangeIsNoRegionAndBuildsNothing)
{
    FillCells(0, 0, 4, 4, m_TileAsset);
    ViewCells(500.0f, 500.0f, 520.0f, 520.0f);
    // Visible regions are queued only while the world plays.
    SetWorldPlaying(true);
    UpdateChunks(1);
    // The play state is not part of the fixture, so the test itself puts it back, before any
    // expectation runs.
    SetWorldPlaying(false);
    EXPECT_TRUE(m_Tilemap->GetVisibleRegions().empty()) << "no region reaches the tilemap";
    EXPECT_TRUE(m_Renderer->GetVisibleChunkRange().IsEmpty());
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 0);
    EXPECT_TRUE(m_Renderer->GetChunkCache().empty());
    EXPECT_EQ(QueueNode(), kNoRenderNode);
}

TEST_F(TilemapRendererChunks, BoundsWithoutCellsOrSpanningTooManyChunksDrawNothing)
{
    struct Case
    {
        const char* name;
        Vector3Int size;
        int32_t chunkSide;
        int32_t warnings;
    };
    // The second span is the fuzzer's: 12.5 million chunks of 4 x 2 cells in a row.
    const Case cases[] = {{"no rows", Vector3Int(64, 0, 1), 32, 0}, {"no columns", Vector3Int(0, 64, 1), 32, 0},
        {"a row of 2^30 chunks", Vector3Int(1 << 30, 1, 1), 1, 1}, {"the fuzzer's span", Vector3Int(50331648, 1, 1), 4, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FillCells(0, 0, 4, 4, m_TileAsset);
        ViewCells(0.0f, 0.0f, 20.0f, 20.0f);
        m_Renderer->SetChunkSize(Vector3Int(c.chunkSide, c.chunkSide == 4 ? 2 : c.chunkSide, 1));
        // 2^30 chunks and 50331648 / 4 = 12582912 chunks both exceed 262144, while a size with a
        // zero axis holds no cell and so draws nothing without a warning.
        m_Tilemap->SetSize(c.size);
        LogCapture log;
        UpdateChunks(1);
        UpdateChunks(2);
        EXPECT_TRUE(m_Renderer->GetVisibleChunkRange().IsEmpty());
        EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 0);
        EXPECT_EQ(QueueNode(), kNoRenderNode);
        EXPECT_EQ(log.CountContaining("chunks, more than the 262144 its TilemapRenderer draws: it draws none."), c.warnings)
            << "warned once while the bounds stay too large, not every frame";
        // Bounds that fit draw again.
        m_Tilemap->SetSize(Vector3Int(4, 4, 1));
        // An update with bounds that fit also rearms the warning: the last case reports again on
        // the same renderer after the one before it did.
        UpdateChunks(3);
        EXPECT_FALSE(m_Renderer->GetVisibleChunkRange().IsEmpty());
        EXPECT_NE(QueueNode(), kNoRenderNode);
        m_Renderer->SetChunkSize(Vector3Int(32, 32, 32));
    }
}

TEST_F(TilemapRendererChunks, ASpriteWithMoreVerticesThanIndicesFlushesItsDrawGroupOnTheVertexLimit)
{
    // 30000 vertices, one triangle: two tiles fill a batch, the third starts another; drawn
    // together they would pass the 16-bit offsets although their indices stay far below the limit.
    const int32_t sprite = MakeMeshSprite(*m_Texture, 30000, {0, 1, 2});
    const int32_t tile = MakeSpriteTile(sprite);
    FillCells(0, 0, 3, 1, tile);
    UpdateChunks(1);
    // Three tiles need 90000 vertices, more than a 16-bit index can reach, though they have just 9
    // indices.
    EXPECT_EQ(MeshesOf(0, 0), (std::vector<ChunkMeshSize>{{60000, 6}, {30000, 3}}));
    ASSERT_NE(QueueNode(), kNoRenderNode);
    m_Device.GetTransientBuffer().m_Released.clear();
    DrawQueued();
    const auto& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].m_VertexCount, 60000u);
    EXPECT_EQ(released[1].m_VertexCount, 30000u);
    EXPECT_EQ(GetTilemapDrawCounters().drawGroups.load(), 2);
}

TEST_F(TilemapRendererChunks, FrameCountersFollowRebuildsNodesAndDrawGroups)
{
    const int32_t otherSprite = MakeQuadSprite(*MakeTexture(32, 32));
    const int32_t otherTile = MakeSpriteTile(otherSprite);
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), otherTile);
    Frame(1);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 1);
    EXPECT_EQ(GetTilemapDrawCounters().nodes.load(), 1);
    EXPECT_EQ(GetTilemapDrawCounters().drawGroups.load(), 2) << "one per texture";
    ResetTilemapDrawCounters();
    Frame(2);
    // The count covers the latest update only: it is back to 0 as nothing changed since frame 1.
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 0);
    // Cell 2 lies outside the two cells held so far, so this edit also grows the bounds, unlike
    // the one at cell 1 further down.
    m_Tilemap->SetTileAsset(Vector3Int(2, 0, 0), m_TileAsset);
    Frame(3);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 1);
    // An edit inside the bounds reaches the renderer as a tile change alone.
    Frame(4);
    m_Tilemap->SetTileAsset(Vector3Int(1, 0, 0), m_TileAsset);
    // The mark is set as soon as the tile changes, before any update; Frame(5) then acts on it.
    EXPECT_EQ(m_Renderer->GetChunkCache().at(TilemapChunkKey(0, 0)).m_BuildFrame, -1);
    Frame(5);
    EXPECT_EQ(m_Renderer->GetChunksRebuilt(), 1);
}

TEST_F(TilemapRendererChunks, DrawnVerticesAreTheTilesMovedToWorldSpace)
{
    m_Tilemap->SetTileAsset(Vector3Int(2, 3, 0), m_TileAsset);
    m_TilemapNode->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // The tilemap's node moved after the renderer was added, so its transform info is refreshed
    // before culling and drawing use it.
    m_Renderer->UpdateTransformInfo();
    UpdateChunks(1);
    ASSERT_NE(QueueNode(), kNoRenderNode);
    m_Device.GetTransientBuffer().m_Released.clear();
    DrawQueued(0x0D);
    const auto& released = m_Device.GetTransientBuffer().m_Released;
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(released[0].m_VertexCount, kQuadVertices);
    // Position, colour, texture coordinate: 24 bytes a vertex.
    const auto* bytes = static_cast<const uint8_t*>(released[0].m_Chunk.m_Vertices);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (uint32_t v = 0; v < kQuadVertices; ++v)
    {
        Vector3f position;
        // A vertex is 12 bytes of position, 4 of colour and 8 of texture coordinate, so the
        // position is at offset 0 and the colour at 12.
        std::memcpy(&position, bytes + v * 24, sizeof(position));
        minX = std::min(minX, position.x);
        maxX = std::max(maxX, position.x);
        minY = std::min(minY, position.y);
        maxY = std::max(maxY, position.y);
        // A material without passes asks for no colour channel: the copy fills white.
        uint32_t color;
        std::memcpy(&color, bytes + v * 24 + 12, sizeof(color));
        EXPECT_EQ(color, 0xFFFFFFFFu);
    }
    // The cell (2, 3) spans [2, 3) x [3, 4), moved 10 along x by the tilemap's transform.
    EXPECT_NEAR(minX, 12.0f, 1e-4f);
    EXPECT_NEAR(maxX, 13.0f, 1e-4f);
    EXPECT_NEAR(minY, 3.0f, 1e-4f);
    EXPECT_NEAR(maxY, 4.0f, 1e-4f);
    CleanQueue();
}

TEST_F(TilemapRendererChunks, TwoMaterialsGiveNoNodeAndTheSingleNodePathWarns)
{
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    // The chunk is built while there is one material, so the missing node below comes from the
    // material count and not from an empty cache.
    UpdateChunks(1);
    m_Renderer->SetMaterialCount(2);
    LogCapture log;
    EXPECT_EQ(QueueNode(), kNoRenderNode);
    EXPECT_EQ(log.CountContaining("tilemap has more than 1 material attached to its TilemapRenderer. Use Debug Inspector "
                                  "to reset the TilemapRenderer's material list."),
        1u);
}

TEST_F(TilemapRendererChunks, MaskInteractionReachesThePropertyBlockTheNodeAndTheStencil)
{
    int32_t name = -1;
    // The name is interned to the ID under which the property block stores the value; block and
    // applied sheets are searched by that ID.
    InternPropertyName(name, "_MaskInteraction");
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    // Mode 0 comes last, so it has to undo a mask that was set rather than just keep a default.
    for (int32_t mode : {1, 2, 0})
    {
        SCOPED_TRACE(mode);
        m_Renderer->SetMaskInteraction(mode);
        const ShaderParameterSheet* block = m_Renderer->GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        const int32_t index = block->Find(kShaderParamFloat, name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(block->GetFloatAt(index), float(mode));
        UpdateChunks(1);
        const uint32_t node = QueueNode();
        ASSERT_NE(node, kNoRenderNode);
        EXPECT_EQ(static_cast<const TilemapRenderNodeData*>(m_Queue.GetNode(node).m_CustomData)->m_MaskInteraction, mode);
        // Cleared after queueing, so the trace and the sheets hold just what the draw does.
        m_Device.GetTrace().Clear();
        m_Device.m_Sheets.clear();
        DrawQueued();
        EXPECT_EQ(m_Device.GetTrace().WasCalled(20), mode != 0) << "a masked mode sets its stencil state";
        bool blockApplied = false;
        for (const AppliedTestSheet& sheet : m_Device.m_Sheets)
            blockApplied = blockApplied || (sheet.m_Shared && sheet.Values(name) == std::vector<float>{float(mode)});
        EXPECT_TRUE(blockApplied) << "the draw applies the renderer's block";
        CleanQueue();
    }
}

TEST_F(TilemapRendererChunks, TheJobBuilderDefersAnOverfullCacheAndTheMainThreadBuilderTrimsIt)
{
    // The fallback material flattens on a job: only the cache decides.
    m_Renderer->SetMaterial(0, 0);
    FillCells(0, 0, 32, 32, m_TileAsset);
    UpdateChunks(1);
    {
        RenderBatchItem item;
        item.m_Renderer = m_Renderer;
        RenderBatchBuilder builder;
        builder.m_Queue = &m_Queue;
        // The builder writes into node slots reserved beforehand, one for its single item, and
        // counts those it fills in m_NodeCount.
        builder.m_FirstNode = uint32_t(m_Queue.AddNodes(1));
        builder.m_PageCursor = &m_Queue.GetPageCursor(0);
        builder.m_Items = &item;
        builder.m_ItemCount = 1;
        BuildTilemapRenderNodesJob(builder);
        EXPECT_EQ(builder.m_NodeCount, 1u) << "a cache within its maximum is prepared on the job";
        CleanQueue();
    }
    // 20 cached chunks beyond the visible one, last drawn long ago.
    for (int32_t i = 0; i < 20; ++i)
    {
        TilemapChunk chunk = CreateTilemapChunk();
        chunk.m_LastUsedFrame = 1;
        m_Renderer->GetChunkCache().emplace(TilemapChunkKey(100 + i, 100), chunk);
    }
    // Frame 1 + 16 = 17 is far below 40, so the 20 added chunks are past their age, and the cache
    // of 21 is over its maximum of 16.
    AdvanceFrameTo(40);
    RenderBatchItem item;
    item.m_Renderer = m_Renderer;
    // The job goes first: it must find the cache overfull and leave all 21 chunks, handing the
    // renderer on in m_Deferred. After the main thread's pass only 16 are left, five old ones
    // having gone, and the job would have nothing to defer.
    for (bool mainThread : {false, true})
    {
        SCOPED_TRACE(mainThread);
        RenderBatchBuilder builder;
        builder.m_Queue = &m_Queue;
        builder.m_FirstNode = uint32_t(m_Queue.AddNodes(1));
        builder.m_PageCursor = &m_Queue.GetPageCursor(0);
        builder.m_Items = &item;
        builder.m_ItemCount = 1;
        if (mainThread)
            BuildTilemapRenderNodesMainThread(builder);
        else
            BuildTilemapRenderNodesJob(builder);
        EXPECT_EQ(builder.m_NodeCount, mainThread ? 1u : 0u);
        EXPECT_EQ(builder.m_Deferred.size(), mainThread ? 0u : 1u);
        EXPECT_EQ(m_Renderer->GetChunkCache().size(), mainThread ? 16u : 21u);
        if (mainThread)
        {
            EXPECT_EQ(m_Renderer->GetChunkCache().at(TilemapChunkKey(0, 0)).m_LastUsedFrame, 40) << "the drawn chunk stays";
        }
        // The job pass left its reserved slot unfilled, so cutting back to the filled count
        // removes it; the main thread's node stays until CleanQueue.
        m_Queue.TruncateNodes(builder.m_FirstNode + builder.m_NodeCount);
    }
    CleanQueue();
}

TEST_F(TilemapRendererChunks, TheRendererFollowsTheTilemapOfItsGameObjectAndItsBounds)
{
    EXPECT_EQ(m_Renderer->GetTilemap(), m_Tilemap);
    FillCells(-2, 3, 4, 2, m_TileAsset);
    m_Renderer->OnTilemapChanged(kTilemapChangeBounds);
    // The renderer keeps its own copy of the bounds, which the bounds change above refreshes from
    // the tilemap.
    const AABB& bounds = m_Renderer->GetRendererData().m_LocalBounds;
    const AABB expected = m_Tilemap->GetLocalBounds();
    EXPECT_EQ(bounds.m_Center, expected.m_Center);
    EXPECT_EQ(bounds.m_Extent, expected.m_Extent);
    EXPECT_GT(bounds.m_Extent.x, 1.0f) << "the cells' box, not an empty one";
    // A renderer whose GameObject has no tilemap builds and draws nothing.
    GameObject* bare = MakeNode("bare", m_GridNode);
    TilemapRenderer* lonely = Add<TilemapRenderer>(*bare);
    EXPECT_EQ(lonely->GetTilemap(), nullptr);
    lonely->UpdateChunks(m_Planes, 1);
    EXPECT_TRUE(lonely->GetChunkCache().empty());
    RenderNodeFlattenContext context;
    context.m_Renderer = lonely;
    context.m_NodeIndex = uint32_t(m_Queue.AddNode());
    EXPECT_EQ(lonely->AddAsRenderNode(m_Queue, context), kNoRenderNode);
    CleanQueue();
}

TEST_F(TilemapRendererChunks, AnUnmaskedNodeAfterAMaskedOneInARunTurnsTheStencilTestOff)
{
    m_Tilemap->SetTileAsset(Vector3Int(0, 0, 0), m_TileAsset);
    UpdateChunks(1);
    m_Renderer->SetMaskInteraction(1);
    const uint32_t masked = QueueNode();
    // The first node copied its mask interaction when queued, so changing the renderer now affects
    // only the second node.
    m_Renderer->SetMaskInteraction(0);
    const uint32_t unmasked = QueueNode();
    ASSERT_NE(masked, kNoRenderNode);
    ASSERT_NE(unmasked, kNoRenderNode);
    const RenderNodeQueueEntry entries[2] = {{masked, 0}, {unmasked, 0}};
    RenderNodeList list;
    list.m_Entries = entries;
    list.m_Count = 2;
    m_Device.GetTrace().Clear();
    m_Device.GetTransientBuffer().m_Released.clear();
    // Both nodes go into one call, unlike DrawQueued, which draws each by itself, so the stencil
    // state of the first carries over to the second.
    DrawTilemapNodes(m_Queue.GetNodes(), list, 0x0D);
    EXPECT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 2u) << "one group per mask interaction";
    // An unmasked draw on its own sets no stencil state; the second call comes only because a
    // masked node went before it.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(20), 2) << "the mask's test on, then off again";
    CleanQueue();
}
