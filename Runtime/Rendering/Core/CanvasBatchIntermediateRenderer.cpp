/*
 * Carries one batch of a canvas from creation to drawing while the canvas, the renderer and the
 * queued node may each go away at a different time. Creation links the renderer to its canvas and
 * takes references on the buffer holders; sub-batches are appended afterwards. Flattening copies
 * the batch into page memory with references of its own, and the draw and cleanup callbacks work
 * from that copy alone. A destroyed canvas empties its renderers through the user list, and an
 * empty renderer yields no node. References taken by renderer and node are dropped separately, so
 * neither path may release on behalf of the other.
 */
#include "Runtime/Rendering/Core/CanvasBatchIntermediateRenderer.h"

#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/IntrusiveList.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"

namespace
{
constexpr uint32_t kCanvasBatchPoolChunkSize = 64 * 1024;
FixedSizePool* s_CanvasBatchPool = nullptr;

// Leaves an existing pool alone, so one made early by operator new, with objects already in it, is
// kept when runtime initialisation runs later.
void CreateCanvasBatchPool(void*)
{
    if (s_CanvasBatchPool == nullptr)
        s_CanvasBatchPool = CreateIntermediateRendererPool("CanvasBatchIntermediateRenderer",
            sizeof(CanvasBatchIntermediateRenderer), kCanvasBatchPoolChunkSize);
}

void DestroyCanvasBatchPool(void*)
{
    DestroyIntermediateRendererPool(s_CanvasBatchPool);
}

// A static object hooks the pool into runtime start-up and clean-up, so no other code has to call
// the two functions.
RegisterRuntimeInitializeAndCleanup s_CanvasBatchPoolRegistration(&CreateCanvasBatchPool, &DestroyCanvasBatchPool, -1);

// A node's copy of its batch: the node holds its own references, so it draws and releases
// without the renderer, which may be destroyed first.
struct CanvasBatchNodeData
{
    SharedVertexBuffer* m_VertexBufferHolder = nullptr;
    SharedVertexBuffer* m_IndexBufferHolder = nullptr;
    int32_t m_VertexStride = 0;
    // A bare pointer: no reference is taken here or in the renderer, so the layout must stay alive
    // until the node has been drawn.
    VertexDeclaration* m_VertexLayout = nullptr;
    uint32_t m_SubBatchCount = 0;
    // Points into the same page memory as the node data. Nothing frees the array itself; only the
    // sheets it refers to are released.
    CanvasSubBatch* m_SubBatches = nullptr;
};

// Returns its argument so that taking the reference and storing the pointer are one expression. A
// null holder passes through.
SharedVertexBuffer* RetainHolder(SharedVertexBuffer* holder)
{
    if (holder != nullptr)
        holder->AddRef();
    return holder;
}

// Clears the caller's pointer as well, so a second release of the same field does nothing. The
// destructor relies on this after OnCanvasDestroyed has already dropped the holders.
void ReleaseHolder(SharedVertexBuffer*& holder)
{
    if (holder != nullptr)
        holder->Release();
    holder = nullptr;
}

void ReleaseSheet(ShaderParameterSheet*& sheet)
{
    ReleaseSharedParameterSheet(sheet);
    sheet = nullptr;
}

GfxBuffer* BufferOf(const SharedVertexBuffer* holder)
{
    return holder != nullptr ? holder->m_Buffer : nullptr;
}
} // namespace

// The unnamed last parameter is ignored, because one call draws all sub-batches of the node. They
// are drawn in the order they were added, from one vertex stream and one index buffer.
void DrawCanvasBatchNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(nodes[nodeIndex].m_CustomData);
    if (device == nullptr || data == nullptr)
        return;
    VertexStreamSource stream;
    stream.m_Buffer = BufferOf(data->m_VertexBufferHolder);
    stream.m_Stride = static_cast<uint32_t>(data->m_VertexStride);
    for (uint32_t i = 0; i < data->m_SubBatchCount; ++i)
    {
        const CanvasSubBatch& subBatch = data->m_SubBatches[i];
        // The sheet goes to the program that is current at this moment, so it must be applied
        // before the draw it belongs to. A sub-batch without a sheet draws with the properties as
        // they stand.
        if (subBatch.m_Sheet != nullptr)
            device->ApplySharedPropertiesToCurrentProgram(*subBatch.m_Sheet);
        device->DrawBuffers(BufferOf(data->m_IndexBufferHolder), &stream, 1, &subBatch.m_Range, 1,
            data->m_VertexLayout, channelMask);
    }
}

// Drops the references AddAsRenderNode took for the node. The renderer's own references are
// separate and are not touched.
void ReleaseCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    // Null for a node whose page memory could not be had; it took no references.
    if (data == nullptr)
        return;
    ReleaseHolder(data->m_VertexBufferHolder);
    ReleaseHolder(data->m_IndexBufferHolder);
    for (uint32_t i = 0; i < data->m_SubBatchCount; ++i)
        ReleaseSheet(data->m_SubBatches[i].m_Sheet);
}

// ---------------------------------------------------------------------------------------------
// Canvas users

void CanvasBatchUser::UnlinkFromCanvas()
{
    if (m_Users != nullptr)
        m_Users->Remove(*this);
}

void CanvasBatchUsers::Add(CanvasBatchUser& user)
{
    // A user is in one list at most. Leaving the old list first also makes a repeated Add to the
    // same canvas a move to the front instead of a double link.
    user.UnlinkFromCanvas();
    user.m_Users = this;
    PushFrontIntrusive<CanvasBatchUser, &CanvasBatchUser::m_Previous, &CanvasBatchUser::m_Next>(m_First, user);
}

void CanvasBatchUsers::Remove(CanvasBatchUser& user)
{
    // A user of another canvas, or of none, is ignored; unlinking it here would damage a list it
    // is not part of.
    if (user.m_Users != this)
        return;
    UnlinkIntrusive<CanvasBatchUser, &CanvasBatchUser::m_Previous, &CanvasBatchUser::m_Next>(m_First, user);
    user.m_Users = nullptr;
}

void CanvasBatchUsers::NotifyCanvasDestroyed()
{
    // Reads the head afresh each round and unlinks the user before calling it, so the callback may
    // even destroy the user: its destructor then finds nothing to unlink.
    while (m_First != nullptr)
    {
        CanvasBatchUser* user = m_First;
        Remove(*user);
        user->OnCanvasDestroyed();
    }
}

void CanvasBatchUsers::NotifyCanvasChanged()
{
    // The next link is read after the callback returns, so unlike the destroy notice,
    // OnCanvasChanged must not unlink or destroy the user it is called on.
    for (CanvasBatchUser* user = m_First; user != nullptr; user = user->m_Next)
        user->OnCanvasChanged();
}

// ---------------------------------------------------------------------------------------------
// Renderer

FixedSizePool* GetCanvasBatchIntermediateRendererPool()
{
    return s_CanvasBatchPool;
}

// The size is ignored because the pool's blocks are made for exactly this class, which is final.
// Being noexcept, a null return makes the new expression skip the constructor and yield null,
// which the create function tests for.
void* CanvasBatchIntermediateRenderer::operator new(size_t) noexcept
{
    // A process that never ran its runtime initialisation (tool or test) gets the pool on first use.
    if (s_CanvasBatchPool == nullptr)
        CreateCanvasBatchPool(nullptr);
    return s_CanvasBatchPool->Allocate();
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    if (s_CanvasBatchPool != nullptr)
        s_CanvasBatchPool->Deallocate(block);
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_SubBatches(kMemDynamicArray) {}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    ReleaseReferences();
    // The base class does not unlink by itself; without this the canvas would keep a pointer to a
    // freed block.
    UnlinkFromCanvas();
    m_SubBatches.clear();
    m_SubBatches.shrink_to_fit();
}

CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasBatchUsers& canvas,
    SharedVertexBuffer* vertexBufferHolder, VertexDeclaration* vertexLayout, int32_t vertexStride,
    SharedVertexBuffer* indexBufferHolder, const Matrix4x4f& matrix, uint16_t canvasOrder, const AABB& localBounds,
    int32_t materialInstanceID, int32_t layer, uint32_t shadowCastingMode, bool receiveShadows,
    const int32_t* cameraInstanceID)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    canvas.Add(*renderer);
    renderer->m_CanvasOrder = canvasOrder;
    renderer->m_VertexBufferHolder = RetainHolder(vertexBufferHolder);
    renderer->m_IndexBufferHolder = RetainHolder(indexBufferHolder);
    renderer->m_VertexStride = vertexStride;
    renderer->m_VertexLayout = vertexLayout;
    // A canvas is seen in every scene.
    renderer->Initialize(matrix, localBounds, materialInstanceID, layer, IntermediateRenderer::kNoCameraSceneCullingMask,
        shadowCastingMode, receiveShadows);
    // By now the renderer is linked and holds its references, so on failure deleting it is enough:
    // the destructor releases the holders and leaves the canvas's list.
    if (!IntermediateRenderer::AddToScene(*renderer, cameraInstanceID))
    {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderParameterSheet& sheet)
{
    // The reference belongs to the list entry and is dropped by ReleaseReferences, so the caller
    // keeps its own.
    sheet.AddRef();
    m_SubBatches.push_back(CanvasSubBatch{range, &sheet});
}

void CanvasBatchIntermediateRenderer::ReleaseReferences()
{
    for (CanvasSubBatch& subBatch : m_SubBatches)
        ReleaseSheet(subBatch.m_Sheet);
    ReleaseHolder(m_VertexBufferHolder);
    ReleaseHolder(m_IndexBufferHolder);
}

void CanvasBatchIntermediateRenderer::OnCanvasDestroyed()
{
    ReleaseReferences();
    // The released entries must go too: an empty list is what makes AddAsRenderNode return
    // kNoRenderNode from here on.
    m_SubBatches.clear();
    m_SubBatches.shrink_to_fit();
}

uint32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    if (m_SubBatches.empty())
        return kNoRenderNode;
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    RenderNode& node = queue.GetNode(index);
    // Set before page memory is asked for, so even a node that ends up drawing nothing carries its
    // canvas order.
    node.m_RendererHalfword = m_CanvasOrder;
    // Uses the cursor the context supplies, if it has one, and otherwise the queue's cursor 0.
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    void* block = AllocateFromPageCursor<CanvasBatchNodeData>(cursor, 1);
    CanvasSubBatch* copies = AllocateFromPageCursor<CanvasSubBatch>(cursor, static_cast<uint32_t>(m_SubBatches.size()));
    // Without page memory the node draws nothing and holds nothing.
    if (block == nullptr || copies == nullptr)
        return index;
    CanvasBatchNodeData* data = new (block) CanvasBatchNodeData();
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        // Page memory is raw, so each entry is constructed in place. The copy duplicates only the
        // sheet pointer; the AddRef that follows gives the node its own share, matched in
        // ReleaseCanvasBatchNode.
        new (&copies[i]) CanvasSubBatch(m_SubBatches[i]);
        if (copies[i].m_Sheet != nullptr)
            copies[i].m_Sheet->AddRef();
    }
    data->m_VertexBufferHolder = RetainHolder(m_VertexBufferHolder);
    data->m_IndexBufferHolder = RetainHolder(m_IndexBufferHolder);
    data->m_VertexStride = m_VertexStride;
    data->m_VertexLayout = m_VertexLayout;
    data->m_SubBatchCount = static_cast<uint32_t>(m_SubBatches.size());
    data->m_SubBatches = copies;
    node.m_CustomData = data;
    node.m_DrawCallback = &DrawCanvasBatchNode;
    node.m_CleanupCallback = &ReleaseCanvasBatchNode;
    return index;
}
