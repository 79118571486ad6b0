/*
 * Builds the scene that the tilemap renderer tests share and steps that renderer through its frame
 * by hand. SetUp installs a test device and mesh draw services before the base fixture makes its
 * objects, then adds a renderer with a material and a default view. A frame runs in a fixed order:
 * UpdateChunks culls against m_Planes and rebuilds, QueueNode adds a render node, DrawQueued draws
 * the nodes noted in m_QueuedNodes and CleanQueue releases them. The sprite and tile helpers
 * return instance IDs, so their results chain into FillCells.
 */
#include "Runtime/2D/Tilemaps/Rendering/Tests/TilemapRendererTestSupport.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

void TilemapRendererTest::RegisterHandlers(MessageHandlerTable& table)
{
    TilemapTest::RegisterHandlers(table);
    Renderer::InitializeClass();
    Texture::InitializeClass();
    TilemapRenderer::InitializeClass();
}

void TilemapRendererTest::TearDownClasses()
{
    TilemapRenderer::CleanupClass();
    Renderer::CleanupClass();
    TilemapTest::TearDownClasses();
}

void TilemapRendererTest::SetUp()
{
    // Both counters are read before the fixture creates anything, so TearDown compares against a
    // baseline that holds none of the test's own memory.
    m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    m_VertexBytes = GetMemoryLabelLiveBytes(kMemVertexData);
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    m_Device.SetCaps(caps);
    m_PreviousServices = GetMeshDrawServices();
    SetMeshDrawServices(&GetMeshesDrawServices());
    TilemapTest::SetUp();
    m_Renderer = Add<TilemapRenderer>(*m_TilemapNode);
    m_Material = static_cast<Material*>(MakeObject(Material::GetClassTypeRecord()));
    m_Renderer->SetMaterial(m_Material->GetInstanceID(), 0);
    ViewCells(0.0f, 0.0f, 31.0f, 31.0f);
    ResetTilemapDrawCounters();
}

void TilemapRendererTest::TearDown()
{
    // Queued nodes keep references to chunk blocks, so they go first; the base then tears down the
    // scene and the detached mesh buffers are freed. Only after that can the live byte counts
    // match those taken in SetUp.
    CleanQueue();
    TilemapTest::TearDown();
    FreeDetachedMeshBuffers();
    SetMeshDrawServices(m_PreviousServices);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "the test left bytes under TempJobAlloc";
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVertexData), m_VertexBytes) << "the test left bytes under VertexData";
}

Texture2D* TilemapRendererTest::MakeTexture(int32_t width, int32_t height)
{
    auto* texture = static_cast<Texture2D*>(MakeObject(Texture2D::GetClassTypeRecord()));
    EXPECT_TRUE(texture->CreatePixelStorage(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
    std::vector<ByteColorRGBA> colors(size_t(width) * size_t(height), ByteColorRGBA{255, 255, 255, 255});
    texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
    return texture;
}

int32_t TilemapRendererTest::MakeQuadSprite(Texture2D& texture)
{
    auto* sprite = static_cast<Sprite*>(MakeObject(Sprite::GetClassTypeRecord()));
    sprite->ApplyLoadedState(4);
    // The width serves as the pixels per unit, so 16 or 32 pixels both give a quad one unit wide;
    // a height of 8 on a width of 16 gives half a unit.
    const float width = float(texture.GetWidth());
    sprite->Initialize(texture, Rectf(0.0f, 0.0f, width, float(texture.GetHeight())), Vector2f(0.5f, 0.5f), 0, 0, width,
        -1.0f, Vector4f());
    return sprite->GetInstanceID();
}

int32_t TilemapRendererTest::MakeMeshSprite(Texture2D& texture, uint32_t vertexCount, const std::vector<uint16_t>& indices)
{
    const int32_t id = MakeQuadSprite(texture);
    auto* sprite = static_cast<Sprite*>(DereferencePPtr(id));
    std::vector<Vector2f> points(vertexCount);
    // The points repeat on a 16 x 16 grid: vertex 17 lands on (1, 1) and vertex 256 on (0, 0)
    // again.
    for (uint32_t i = 0; i < vertexCount; ++i)
        points[i] = Vector2f(float(i % 16), float((i / 16) % 16));
    EXPECT_TRUE(sprite->OverrideGeometry(points.data(), vertexCount, indices.data(), uint32_t(indices.size())));
    return id;
}

int32_t TilemapRendererTest::MakeSpriteTile(int32_t sprite)
{
    TestTileBehaviour behaviour;
    behaviour.data.sprite = sprite;
    return MakeTile(behaviour);
}

void TilemapRendererTest::FillCells(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t tile)
{
    for (int32_t y = y0; y < y0 + height; ++y)
        for (int32_t x = x0; x < x0 + width; ++x)
            m_Tilemap->SetTileAsset(Vector3Int(x, y, 0), tile);
}

void TilemapRendererTest::ViewCells(float minX, float minY, float maxX, float maxY)
{
    // Cells are one unit: cell c spans [c, c + 1). A small inset keeps the neighbours out.
    Matrix4x4f projection;
    // With 0 and 31 the box runs from 0.01 to 31.99, so both end cells are inside while cells -1
    // and 32 stay out.
    projection.SetOrtho(minX + 0.01f, maxX + 0.99f, minY + 0.01f, maxY + 0.99f, -100.0f, 100.0f);
    ExtractProjectionPlanes(projection, m_Planes);
}

void TilemapRendererTest::UpdateChunks(int32_t frame)
{
    m_Renderer->UpdateChunks(m_Planes, frame);
}

uint32_t TilemapRendererTest::QueueNode()
{
    RenderNodeFlattenContext context;
    context.m_Renderer = m_Renderer;
    // The slot is taken even when the renderer then makes no node; that result is left out of
    // m_QueuedNodes, so DrawQueued never reads it.
    context.m_NodeIndex = uint32_t(m_Queue.AddNode());
    const uint32_t index = m_Renderer->AddAsRenderNode(m_Queue, context);
    if (index != kNoRenderNode)
        m_QueuedNodes.push_back(index);
    return index;
}

void TilemapRendererTest::DrawQueued(uint32_t channelMask)
{
    for (uint32_t index : m_QueuedNodes)
        DrawTilemapNode(m_Queue.GetNodes(), index, channelMask, 0);
}

void TilemapRendererTest::CleanQueue()
{
    m_Queue.Cleanup();
    // The indices point into the queue just emptied, so keeping them would make the next
    // DrawQueued read nodes that are gone.
    m_QueuedNodes.clear();
}

void TilemapRendererTest::Frame(int32_t frame)
{
    UpdateChunks(frame);
    QueueNode();
    DrawQueued();
    CleanQueue();
}

std::vector<ChunkMeshSize> TilemapRendererTest::MeshesOf(int32_t cx, int32_t cy)
{
    std::vector<ChunkMeshSize> sizes;
    auto found = m_Renderer->GetChunkCache().find(TilemapChunkKey(cx, cy));
    if (found == m_Renderer->GetChunkCache().end())
        return sizes;
    TilemapChunkData& data = *found->second.m_Data;
    // The rebuild may still be pending; without this wait the mesh list could be read before it is
    // finished.
    SyncChunkData(data);
    // Indices are 16 bits wide and the index buffer is sized in bytes, hence the division: one
    // quad's 12 bytes count as 6.
    for (const TilemapChunkMesh& mesh : data.m_Meshes)
        sizes.push_back({mesh.m_Geometry->m_VertexData.GetVertexCount(), uint32_t(mesh.m_Geometry->m_IndexBuffer.size() / 2)});
    return sizes;
}
