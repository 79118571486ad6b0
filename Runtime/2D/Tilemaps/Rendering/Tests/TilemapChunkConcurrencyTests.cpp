#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Tilemaps/Rendering/Tests/TilemapRendererTestSupport.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
class TilemapChunkConcurrency : public TilemapRendererTest
{
protected:
    void SetUp() override
    {
        TilemapRendererTest::SetUp();
        CreateJobQueue("Tilemap Chunk Jobs", "Tilemap Chunk Worker", 7);
    }
    void TearDown() override
    {
        CleanQueue();
        DestroyJobQueue();
        TilemapRendererTest::TearDown();
    }
};
} // namespace

TEST_F(TilemapChunkConcurrency, JobsOnSevenWorkersWhileTheMainThreadEditsBetweenFramesAndAQueuedDrawHoldsOldData)
{
    const int32_t first = MakeSpriteTile(MakeQuadSprite(*MakeTexture(16, 16)));
    const int32_t second = MakeSpriteTile(MakeQuadSprite(*MakeTexture(32, 32)));
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), ((x ^ y) & 4) != 0 ? first : second);
    // 16 x 16 cell chunks: 81 candidate chunks per cull, a rebuild job per dirty chunk.
    m_Renderer->SetChunkSize(Vector3Int(16, 16, 1));
    ViewCells(0.0f, 0.0f, 127.0f, 127.0f);

    // Each frame updates, queues and draws its node (the draw waits for the chunks' jobs); the
    // node is then held through the edits of the next frame and drawn once more at its end, as a
    // render thread running a frame behind would draw it.
    RenderNodeQueue held;
    uint32_t heldNode = kNoRenderNode;
    for (int32_t frame = 1; frame <= 24; ++frame)
    {
        for (int32_t i = 0; i < 12; ++i)
        {
            const Vector3Int cell((frame * 37 + i * 11) & 127, (frame * 17 + i * 29) & 127, 0);
            m_Tilemap->SetTileAsset(cell, i % 3 == 0 ? 0 : (i & 1) != 0 ? first : second);
        }
        if ((frame & 3) == 0)
            m_Renderer->SetSortOrder(frame & 7);
        UpdateChunks(frame);
        ASSERT_NE(QueueNode(), kNoRenderNode);
        DrawQueued();
        if (heldNode != kNoRenderNode)
            DrawTilemapNode(held.GetNodes(), heldNode, 0x0D, 0);
        held.Cleanup();
        RenderNodeFlattenContext context;
        context.m_Renderer = m_Renderer;
        context.m_NodeIndex = uint32_t(held.AddNode());
        heldNode = m_Renderer->AddAsRenderNode(held, context);
        CleanQueue();
    }
    held.Cleanup();
    // Whatever was rebuilt last is complete and within the limits.
    for (const auto& [key, chunk] : m_Renderer->GetChunkCache())
    {
        SyncChunkData(*chunk.m_Data);
        for (const TilemapChunkMesh& mesh : chunk.m_Data->m_Meshes)
        {
            EXPECT_LE(mesh.m_Geometry->m_VertexData.GetVertexCount(), kTilemapMaxBatchVertices);
            EXPECT_LE(mesh.m_Geometry->m_IndexBuffer.size() / 2, kTilemapMaxBatchIndices);
        }
    }
}
