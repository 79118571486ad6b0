/*
 * Turns one terrain patch into a render node that can be drawn and released without its renderer.
 * Renderer objects live in a fixed-size pool, made by the runtime start-up callback or by the
 * first allocation. AddAsRenderNode has the terrain renderer prepare the patch's buffers, copies
 * what the draw needs into page memory and sets the draw and cleanup callbacks on the node. The
 * cleanup callback gives back the buffer references taken there.
 */
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"

#include <new>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"

namespace
{
// 3600 bytes rounded up to whole pages.
constexpr uint32_t kQuadTreeNodeRendererChunkSize = (3600 + 4095) / 4096 * 4096;
// Null means there is no pool; creating, destroying, allocating and freeing all test for it.
FixedSizePool* s_QuadTreeNodeRendererPool = nullptr;

void CreateQuadTreeNodeRendererPool(void*)
{
    // The pool may already exist because operator new made it on first use; a second one would
    // lose track of the first and its blocks.
    if (s_QuadTreeNodeRendererPool != nullptr)
        return;
    // The pool object is placed in memory taken under the terrain label. If that fails the pointer
    // stays null, and operator new returns null in turn.
    void* memory = AllocateMemory(sizeof(FixedSizePool), alignof(FixedSizePool), kMemTerrain);
    if (memory != nullptr)
        s_QuadTreeNodeRendererPool = new (memory) FixedSizePool(kMemTerrain, "QuadTreeNodeRenderer",
            sizeof(QuadTreeNodeRenderer), kQuadTreeNodeRendererChunkSize, 16);
}

void DestroyQuadTreeNodeRendererPool(void*)
{
    if (s_QuadTreeNodeRendererPool == nullptr)
        return;
    // The order matters: Release needs a live object, the destructor must run before the memory
    // goes, and the memory is freed under the label it was taken with. Clearing the pointer lets a
    // later call create the pool again.
    s_QuadTreeNodeRendererPool->Release();
    s_QuadTreeNodeRendererPool->~FixedSizePool();
    FreeMemory(s_QuadTreeNodeRendererPool, kMemTerrain);
    s_QuadTreeNodeRendererPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_QuadTreeNodeRendererPoolRegistration(&CreateQuadTreeNodeRendererPool,
    &DestroyQuadTreeNodeRendererPool, -1);

// What a patch's render node draws from: its own references on both buffers, so the node draws
// and cleans up whatever happens to the terrain renderer meanwhile.
struct QuadTreeNodeDrawData
{
    // A plain pointer on which no reference is taken, so the layout has to outlive the node.
    VertexLayout* vertexLayout;
    SharedVertexBuffer* vertexBuffer;
    SharedVertexBuffer* indexBuffer;
    int32_t stride;
    int32_t indexCount;
};

void DrawQuadTreeNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const QuadTreeNodeDrawData*>(node.m_CustomData);
    // The buffers are not tested here, so a draw has to come before ReleaseQuadTreeNode, which
    // sets them to null.
    if (device == nullptr || data == nullptr || data->vertexLayout == nullptr)
        return;
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    MeshDrawBuffers buffers;
    buffers.m_IndexBuffer = data->indexBuffer->m_Buffer;
    buffers.m_Streams[0].m_Buffer = data->vertexBuffer->m_Buffer;
    buffers.m_Streams[0].m_Stride = static_cast<uint32_t>(data->stride);
    buffers.m_StreamCount = 1;
    // Stream 0 holds just the patch's own channels. Both masks are passed so that other channels
    // the pass asks for can come from default streams, and the draw below takes the stream count
    // from the buffers instead of assuming 1.
    AddDefaultVertexStreams(*device, buffers, TerrainRenderer::kPatchVertexCount, channelMask,
        TerrainRenderer::kPatchChannelMask);
    VertexDeclaration* declaration = GetDeviceLayoutDeclaration(*device, *data->vertexLayout, channelMask);
    DrawBuffersRange range;
    range.m_Topology = 0;
    range.m_IndexCount = data->indexCount;
    range.m_VertexCount = TerrainRenderer::kPatchVertexCount;
    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, declaration,
        channelMask);
}

// Gives back the two references but does not free the data block, which came from the page cursor.
// The pointers are cleared, so a second call on the same node releases nothing.
void ReleaseQuadTreeNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= queue.GetNodeCount())
        return;
    auto* data = static_cast<QuadTreeNodeDrawData*>(queue.GetNode(nodeIndex).m_CustomData);
    if (data == nullptr)
        return;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->Release();
    if (data->indexBuffer != nullptr)
        data->indexBuffer->Release();
    data->vertexBuffer = data->indexBuffer = nullptr;
}
} // namespace

FixedSizePool* GetQuadTreeNodeRendererPool()
{
    return s_QuadTreeNodeRendererPool;
}

// Being noexcept, it may return null; the new expression then skips the constructor and yields
// null, which the caller has to test.
void* QuadTreeNodeRenderer::operator new(size_t) noexcept
{
    // A process that never ran its runtime initialisation (tool or test) gets the pool on first use.
    if (s_QuadTreeNodeRendererPool == nullptr)
        CreateQuadTreeNodeRendererPool(nullptr);
    return s_QuadTreeNodeRendererPool != nullptr ? s_QuadTreeNodeRendererPool->Allocate() : nullptr;
}

// A block deleted after the pool has been destroyed is left alone.
void QuadTreeNodeRenderer::operator delete(void* block)
{
    if (s_QuadTreeNodeRendererPool != nullptr)
        s_QuadTreeNodeRendererPool->Deallocate(block);
}

QuadTreeNodeRenderer::QuadTreeNodeRenderer(TerrainRenderer& terrainRenderer, QuadTreeNode& node)
    : m_TerrainRenderer(&terrainRenderer), m_Node(&node)
{
}

QuadTreeNodeRenderer::~QuadTreeNodeRenderer()
{
    ForgetTerrainRenderer();
}

// Unlinks while the terrain renderer is still known, then clears both pointers. The destructor
// calls this too, and after an earlier call it finds null and does nothing.
void QuadTreeNodeRenderer::ForgetTerrainRenderer()
{
    if (m_TerrainRenderer != nullptr)
        m_TerrainRenderer->UnlinkNodeRenderer(*this);
    m_TerrainRenderer = nullptr;
    m_Node = nullptr;
}

uint32_t QuadTreeNodeRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (m_TerrainRenderer == nullptr || m_Node == nullptr)
        return kNoRenderNode;
    // A patch whose buffers cannot be had (no device, no memory) makes no node this frame.
    if (!m_TerrainRenderer->PrepareNodeBuffers(*m_Node))
        return kNoRenderNode;
    VertexLayout* layout = m_TerrainRenderer->GetVertexLayout();
    // Comes after the buffers are ready, so a patch that fails above leaves no node in the queue.
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    RenderNode& node = queue.GetNode(index);
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    void* block = AllocateFromPageCursor<QuadTreeNodeDrawData>(cursor, 1);
    // The node is already in the queue, so its index is returned even though it gets no draw data
    // or callbacks from here.
    if (block == nullptr)
        return index;
    auto* data = new (block) QuadTreeNodeDrawData();
    data->vertexLayout = layout;
    data->vertexBuffer = m_Node->vertexBuffer;
    data->indexBuffer = m_Node->indexBuffer;
    data->vertexBuffer->AddRef();
    data->indexBuffer->AddRef();
    data->stride = TerrainRenderer::kVertexStride;
    // Indices are two bytes each: a buffer of 1536 bytes gives 768 indices.
    data->indexCount = static_cast<int32_t>(data->indexBuffer->m_Buffer->m_Desc.m_Size / 2);
    node.m_CustomData = data;
    node.m_DrawCallback = &DrawQuadTreeNode;
    node.m_CleanupCallback = &ReleaseQuadTreeNode;
    return index;
}
