/*
 * Builds one tilemap's chunk meshes without a job queue, then with 1, 3 and 7 workers, and expects
 * the same bytes each time. The pass without workers runs first, since its snapshot is the
 * reference for the others. Each pass drops the chunks, updates them and takes a snapshot, which
 * syncs a chunk's data before reading it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/2D/Tilemaps/Rendering/Tests/TilemapRendererTestSupport.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
/// Every chunk's meshes as bytes: texture, vertex bytes and index bytes, by chunk key.
using MeshBytes = std::map<uint64_t, std::vector<uint8_t>>;

class TilemapChunkWorkersConcurrency : public TilemapRendererTest
{
protected:
    void TearDown() override
    {
        // The test destroys its queue at the end of each pass, so one exists here only if a pass
        // was cut short.
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        TilemapRendererTest::TearDown();
    }

    MeshBytes Snapshot()
    {
        MeshBytes bytes;
        for (const auto& [key, chunk] : m_Renderer->GetChunkCache())
        {
            SyncChunkData(*chunk.m_Data);
            // Indexing creates the entry even for a chunk without meshes, so a chunk missing from
            // one pass still shows up as a difference.
            std::vector<uint8_t>& out = bytes[key];
            for (const TilemapChunkMesh& mesh : chunk.m_Data->m_Meshes)
            {
                const auto* texture = reinterpret_cast<const uint8_t*>(&mesh.m_TextureID);
                out.insert(out.end(), texture, texture + sizeof(mesh.m_TextureID));
                const VertexData& vertices = mesh.m_Geometry->m_VertexData;
                const uint8_t* data = vertices.GetDataPtr();
                // Only vertex stream 0 is copied: its stride times the vertex count.
                out.insert(out.end(), data, data + size_t(vertices.GetVertexCount()) * vertices.GetStream(0).stride);
                out.insert(out.end(), mesh.m_Geometry->m_IndexBuffer.begin(), mesh.m_Geometry->m_IndexBuffer.end());
            }
        }
        return bytes;
    }
};
} // namespace

TEST_F(TilemapChunkWorkersConcurrency, EveryWorkerCountBuildsTheSameMeshes)
{
    // A checker of two textures with rotated and tinted tiles over 3 x 3 chunks and part of a row.
    const int32_t red = MakeSpriteTile(MakeQuadSprite(*MakeTexture(16, 16)));
    const int32_t blue = MakeSpriteTile(MakeQuadSprite(*MakeTexture(32, 32)));
    for (int32_t y = -20; y < 76; ++y)
        for (int32_t x = -10; x < 86; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), ((x + y) & 1) != 0 ? red : blue);
    Matrix4x4f turned = Matrix4x4f::identity;
    // The matrix is the identity moved 0.25 along x, enough to set cell (3, 3) apart from its
    // neighbours.
    turned.SetPosition(Vector3f(0.25f, 0.0f, 0.0f));
    m_Tilemap->SetTransformMatrix(Vector3Int(3, 3, 0), turned);
    m_Tilemap->SetTileColor(Vector3Int(4, 4, 0), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // Reaches past the painted cells (x -10 to 85, y -20 to 75) on all sides.
    ViewCells(-40.0f, -40.0f, 100.0f, 100.0f);
    m_Renderer->SetSortOrder(kTilemapSortTopRight);

    MeshBytes reference;
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Tilemap Chunk Jobs", "Tilemap Chunk Worker", workers);
        // Without this, a later pass could find the chunks of the pass before and compare those
        // instead of building its own.
        m_Renderer->ReleaseAllChunks();
        UpdateChunks(1);
        EXPECT_GT(m_Renderer->GetChunksRebuilt(), 9);
        const MeshBytes built = Snapshot();
        if (workers == 0)
            reference = built;
        else
            EXPECT_TRUE(built == reference) << "meshes differ from those built without workers";
        EXPECT_EQ(built.size(), reference.size());
        // The next pass creates a queue with another worker count, so this one has to go first;
        // the snapshot has already synced the chunks.
        if (workers > 0)
            DestroyJobQueue();
    }
}
