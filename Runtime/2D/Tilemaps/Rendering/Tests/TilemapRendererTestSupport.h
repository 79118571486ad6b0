#pragma once
// A test of the tilemap renderer: the tilemap fixture (a grid with a child tilemap and native test
// tiles), a tilemap renderer beside the tilemap, the batching test device installed (it keeps the
// chunks the draws copied and the sheets they applied) with the meshes' draw services, sprites
// over solid textures, an orthographic view over a cell rectangle, and a frame that updates the
// chunks, queues the renderer's node, draws it and cleans the queue up. The "TempJobAlloc" and
// "VertexData" counters, like "Tilemap", are checked to be back where they were when the test ends.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"
#include "Runtime/Math/Geometry/Plane.h"

class Material;
class Texture2D;
struct MeshDrawServices;

/// (vertices, indices) of one chunk mesh.
struct ChunkMeshSize
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
    bool operator==(const ChunkMeshSize&) const = default;
};

class TilemapRendererTest : public TilemapTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    void RegisterHandlers(MessageHandlerTable& table) override;
    void TearDownClasses() override;

    /// A solid width x height texture.
    Texture2D* MakeTexture(int32_t width = 16, int32_t height = 16);
    /// A quad sprite over the whole texture at its width in pixels per unit (one cell wide).
    int32_t MakeQuadSprite(Texture2D& texture);
    /// A sprite over `texture` whose mesh has `vertexCount` vertices and the `indices` given.
    int32_t MakeMeshSprite(Texture2D& texture, uint32_t vertexCount, const std::vector<uint16_t>& indices);
    /// A tile asset showing `sprite`.
    int32_t MakeSpriteTile(int32_t sprite);
    /// Sets every cell of the block (x0, y0) + (width, height) to `tile`.
    void FillCells(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t tile);

    /// The view's planes: an orthographic box over cells [minX, maxX] x [minY, maxY] (cell size 1).
    void ViewCells(float minX, float minY, float maxX, float maxY);
    /// The chunk update at `frame`.
    void UpdateChunks(int32_t frame);
    /// Queues the renderer's node (kNoRenderNode when it makes none).
    uint32_t QueueNode();
    /// Draws every queued node with `channelMask`.
    void DrawQueued(uint32_t channelMask = 0x0D);
    /// Cleans the queue up, dropping the nodes' references.
    void CleanQueue();
    /// Update, node, draw and clean-up at `frame`.
    void Frame(int32_t frame);

    /// Syncs every chunk's rebuild and answers the sizes of its meshes; empty when not cached.
    std::vector<ChunkMeshSize> MeshesOf(int32_t cx, int32_t cy);

    TilemapRenderer* m_Renderer = nullptr;
    /// The renderer's material: no shader, so every pass channel is asked for.
    Material* m_Material = nullptr;
    Plane m_Planes[6];
    RenderNodeQueue m_Queue;
    std::vector<uint32_t> m_QueuedNodes;
    BatchingTestDevice m_Device;

private:
    const MeshDrawServices* m_PreviousServices = nullptr;
    int64_t m_TempJobBytes = 0;
    int64_t m_VertexBytes = 0;
};
